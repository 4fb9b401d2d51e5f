// The toolkit in a real terminal: the test program runs in a detached tmux session of 80 x 25,
// keys go in with send-keys and the screen comes back with capture-pane. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>

#include "session.h"

namespace {

using tolmak::e2e::Session;

constexpr auto kWait = std::chrono::seconds(10);

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TOLMAK_REQUIRE(tolmak::e2e::tmuxAvailable(), "tmux cannot run here");
        // The toolkit's demo wants no programmer.
        session_.environment.clear();
        session_.timeout = kWait;
        TOLMAK_REQUIRE(session_.start("", TUI_DEMO_PATH), "tmux cannot start a session here");
        ASSERT_TRUE(session_.waitFor("Ready", 25)) << session_.dump();
    }
    void TearDown() override {
        if (!IsSkipped()) session_.keys("F10");
    }
    Session session_{"terminal"};
};

TEST_F(TerminalTest, MenusKeysBoxesAndClockInARealTerminal) {
    const Session& t = session_;
    EXPECT_NE(t.line(1).find("  File  Settings"), std::string::npos) << t.dump();
    // The clock in columns 72-79 of the menu bar.
    ASSERT_TRUE(t.waitUntil([&] {
        const std::string bar = t.line(1);
        return bar.size() == 79 &&
               std::regex_match(bar.substr(71), std::regex("[ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]"));
    })) << t.dump();

    // Alt+F opens File; a further letter chooses an item.
    t.keys("M-f");
    ASSERT_TRUE(t.waitFor("Open Program", 3)) << t.dump();
    EXPECT_NE(t.line(2).find("┌─────"), std::string::npos) << t.dump();
    EXPECT_NE(t.line(5).find("├─────"), std::string::npos) << t.dump();
    t.keys("o");
    ASSERT_TRUE(t.waitFor("Chosen 1,1", 25)) << t.dump();
    EXPECT_FALSE(t.contains("Open Program", 3));

    // Arrows page on the main screen but move through an open menu.
    t.keys("Down");
    ASSERT_TRUE(t.waitFor("Paged down 1", 24)) << t.dump();
    t.keys("M-f Down Enter");
    ASSERT_TRUE(t.waitFor("Chosen 1,2", 25)) << t.dump();
    EXPECT_TRUE(t.waitFor("Paged down 1", 24));

    // Ctrl+Space stands for Alt pressed and released alone: the bar becomes active.
    t.keys("C-Space Right Enter");
    ASSERT_TRUE(t.waitFor("Device", 3)) << t.dump();
    t.keys("Down Enter");
    ASSERT_TRUE(t.waitFor("Chosen 2,2", 25)) << t.dump();

    // PgDn pages; with Shift it is an ordinary key and reaches the program.
    t.keys("NPage");
    ASSERT_TRUE(t.waitFor("Paged down 2", 24)) << t.dump();
    t.keys("S-NPage");
    ASSERT_TRUE(t.waitFor("Last key 0,81", 22)) << t.dump();
    EXPECT_TRUE(t.waitFor("Paged down 2", 24));

    // A bound function key shows a message box; Tab then Enter answers Cancel.
    t.keys("F5");
    ASSERT_TRUE(t.waitFor("Save the buffer?", 9)) << t.dump();
    EXPECT_TRUE(t.waitFor("< Cancel >", 13));
    EXPECT_TRUE(t.waitFor(" Message ", 7));
    t.keys("Tab Enter");
    ASSERT_TRUE(t.waitFor("Box result 1", 23)) << t.dump();
    EXPECT_FALSE(t.contains("Save the buffer?"));

    // An edit field takes typed text.
    t.keys("e");
    ASSERT_TRUE(t.waitFor("Name:", 10)) << t.dump();
    t.keys("a b c BSpace d Tab");
    ASSERT_TRUE(t.waitFor("Field abd exit 3", 23)) << t.dump();

    // The list box pages and comes back with the chosen index.
    t.keys("l");
    ASSERT_TRUE(t.waitFor("item1", 5)) << t.dump();
    t.keys("NPage Enter");
    ASSERT_TRUE(t.waitFor("Listed 11", 23)) << t.dump();
}

TEST_F(TerminalTest, SmallTerminalGetsAMessageAndTheScreenComesBack) {
    const Session& t = session_;
    t.resize(60, 20);
    ASSERT_TRUE(t.waitFor("needs a terminal of at least 80 x 25")) << t.dump();
    t.resize(80, 25);
    ASSERT_TRUE(t.waitFor("  File  Settings", 1)) << t.dump();
    EXPECT_TRUE(t.waitFor("Ready", 25));
}

TEST_F(TerminalTest, TheTerminalIsPutBackWhenTheProgramEnds) {
    const Session& t = session_;
    t.keys("M-f x");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_TRUE(t.waitFor("TOLMAK demo ended", 1)) << t.dump();
    EXPECT_TRUE(t.waitFor("terminal modes kept")) << t.dump();
    // The program's screen is gone: the terminal shows its own screen again.
    EXPECT_FALSE(t.contains("File  Settings")) << t.dump();
}

struct SignalCase {
    const char* name;
    const char* keys;  // typed into the terminal, or nullptr to send the signal
    int signal;
};

class TerminalSignal : public TerminalTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalSignal, PutsTheTerminalBack) {
    const Session& t = session_;
    const SignalCase& c = GetParam();
    if (c.keys != nullptr) {
        t.keys(c.keys);
    } else {
        const std::string ready = t.line(25);
        const std::size_t at = ready.find("process ");
        ASSERT_NE(at, std::string::npos) << t.dump();
        ASSERT_EQ(kill(std::stoi(ready.substr(at + 8)), c.signal), 0);
    }
    // The shell reports a program ended by signal n as status 128 + n.
    ASSERT_TRUE(t.waitFor("program status " + std::to_string(128 + c.signal))) << t.dump();
    EXPECT_TRUE(t.waitFor("terminal modes kept")) << t.dump();
    EXPECT_FALSE(t.contains("File  Settings")) << t.dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(SignalCase{"SIGTERM", nullptr, SIGTERM},
                                           SignalCase{"CtrlBackslash", "C-\\\\", SIGQUIT},
                                           SignalCase{"SIGSEGV", nullptr, SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself, where it cannot have the full screen: one line on standard error, status 1.
TEST(WithoutAUsableTerminal, TolmakSaysSoAndEndsWithStatus1) {
    FILE* pipe = popen("cd /tmp && " TOLMAK_PATH " missing.hex </dev/null 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    EXPECT_EQ(output,
              "tolmak: the full-screen program needs a terminal on standard input and output\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(WithoutAUsableTerminal, AnUnknownTerminalTypeIsNamed) {
    Session t("unknown-terminal");
    t.environment = {{"TERM", "tolmak-no-such-terminal"}};
    t.timeout = kWait;
    TOLMAK_REQUIRE(tolmak::e2e::tmuxAvailable() && t.start("", TOLMAK_PATH),
                   "tmux cannot start a session here");
    ASSERT_TRUE(t.waitFor("program status 1")) << t.dump();
    EXPECT_TRUE(t.waitFor("tolmak: the terminal type \"tolmak-no-such-terminal\" is not known"))
        << t.dump();
}

}  // namespace

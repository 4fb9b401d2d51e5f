// The toolkit in a real terminal: the test program runs in a detached tmux session of 80 x 25,
// keys go in with send-keys and the screen comes back with capture-pane. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

class Tmux {
  public:
    Tmux() : socket_("tolmak-e2e-" + std::to_string(getpid())) {
        config_ = "/tmp/" + socket_ + ".conf";
        // tmux's own terminal description where the system has it, else the older screen one.
        const bool tmuxTerm = std::system("infocmp tmux-256color >/dev/null 2>&1") == 0;
        std::ofstream(config_) << "set -g default-terminal "
                               << (tmuxTerm ? "tmux-256color" : "screen")
                               << "\nset -g history-limit 0\n";
    }
    ~Tmux() {
        run("kill-server");
        std::remove(config_.c_str());
    }

    // Runs a tmux command (bounded by timeout); returns its output, and its status in ok.
    std::string run(const std::string& args, bool* ok = nullptr) const {
        const std::string command = "LANG=C.UTF-8 timeout 10 tmux -u -L " + socket_ + " -f " +
                                    config_ + " " + args + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            if (ok) *ok = false;
            return output;
        }
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        const int status = pclose(pipe);
        if (ok) *ok = status == 0;
        return output;
    }

    bool start(const std::string& program) {
        bool ok = false;
        // The shell stays after the program, so that what the program left on the terminal can be
        // read.
        run("new-session -d -s e2e -x 80 -y 25 " +
                shellQuote(
                    "before=$(stty -g); env LANG=C.UTF-8 " + program +
                    "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo terminal modes kept;"
                    " echo \"program status $status\"; sleep 60"),
            &ok);
        return ok;
    }

    std::vector<std::string> screen() const {
        const std::string text = run("capture-pane -p -t e2e");
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (start < text.size()) lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    std::string line(int row) const {
        const auto lines = screen();
        return row >= 1 && row <= static_cast<int>(lines.size())
                   ? lines[static_cast<std::size_t>(row - 1)]
                   : std::string();
    }

    void keys(const std::string& keyNames) const { run("send-keys -t e2e " + keyNames); }

    // Waits until the screen shows the text (on the row, or anywhere for row 0).
    bool waitFor(const std::string& text, int row = 0) const {
        return waitUntil([&] { return contains(text, row); });
    }
    bool contains(const std::string& text, int row = 0) const {
        if (row > 0) return line(row).find(text) != std::string::npos;
        for (const auto& l : screen())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    bool waitUntil(const std::function<bool()>& done) const {
        const auto deadline = Clock::now() + kWait;
        while (Clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return done();
    }
    std::string dump() const {
        std::string all;
        for (const auto& l : screen()) all += "|" + l + "\n";
        return all;
    }

  private:
    std::string socket_;
    std::string config_;
};

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bool ok = false;
        tmux_.run("-V", &ok);
        if (!ok) GTEST_SKIP() << "tmux cannot run here";
        if (!tmux_.start(TUI_DEMO_PATH)) GTEST_SKIP() << "tmux cannot start a session here";
        ASSERT_TRUE(tmux_.waitFor("Ready", 25)) << tmux_.dump();
    }
    void TearDown() override {
        if (!IsSkipped()) tmux_.keys("F10");
    }
    Tmux tmux_;
};

TEST_F(TerminalTest, MenusKeysBoxesAndClockInARealTerminal) {
    const Tmux& t = tmux_;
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
    EXPECT_TRUE(t.contains("Paged down 1", 24));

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
    EXPECT_TRUE(t.contains("Paged down 2", 24));

    // A bound function key shows a message box; Tab then Enter answers Cancel.
    t.keys("F5");
    ASSERT_TRUE(t.waitFor("Save the buffer?", 9)) << t.dump();
    EXPECT_TRUE(t.contains("< Cancel >", 13));
    EXPECT_TRUE(t.contains(" Message ", 7));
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
    const Tmux& t = tmux_;
    t.run("resize-window -t e2e -x 60 -y 20");
    ASSERT_TRUE(t.waitFor("needs a terminal of at least 80 x 25")) << t.dump();
    t.run("resize-window -t e2e -x 80 -y 25");
    ASSERT_TRUE(t.waitFor("  File  Settings", 1)) << t.dump();
    EXPECT_TRUE(t.contains("Ready", 25));
}

TEST_F(TerminalTest, TheTerminalIsPutBackWhenTheProgramEnds) {
    const Tmux& t = tmux_;
    t.keys("M-f x");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_TRUE(t.contains("TOLMAK demo ended", 1)) << t.dump();
    EXPECT_TRUE(t.contains("terminal modes kept")) << t.dump();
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
    const Tmux& t = tmux_;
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
    EXPECT_TRUE(t.contains("terminal modes kept")) << t.dump();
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
    Tmux t;
    bool ok = false;
    t.run("-V", &ok);
    if (!ok || !t.start("TERM=tolmak-no-such-terminal " TOLMAK_PATH))
        GTEST_SKIP() << "tmux cannot run here";
    ASSERT_TRUE(t.waitFor("program status 1")) << t.dump();
    EXPECT_TRUE(t.contains("tolmak: the terminal type \"tolmak-no-such-terminal\" is not known"))
        << t.dump();
}

}  // namespace

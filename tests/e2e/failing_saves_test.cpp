// The full-screen program on a disk that cannot take its files: Save Program and Settings > Save
// say so in an Error box and the program goes on with its image; Exit says so and ends with
// status 1.
// A file-size limit (with SIGXFSZ ignored) stands in for the full disk.
// A line trace (TOLMAK_TRACE) that cannot be written is told once at start-up, and the program
// goes on untraced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session.h"

namespace tolmak::e2e {
namespace {

TEST(FailingSaves, SettingsThatCannotBeSavedAreToldAndOnlyExitEndsTheProgram) {
    TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here");
    Session s("failing-saves");
    // A first run leaves the settings file that the second cannot replace.
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    s.keys("F10");
    int status = -1;
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    ASSERT_EQ(status, 0);
    const std::string settings = readFile(s.path("TOLMAK.INI"));
    ASSERT_GT(settings.size(), 100u);
    s.stop();

    s.wrapper = "trap '' XFSZ; prlimit --fsize=100";
    s.copyFixture("f84a.hex");
    writeFile(s.path("f84a.hex"), readFile(s.path("f84a.hex")) + ";PIC16F84A\r\n");
    ASSERT_TRUE(s.start("f84a.hex"));
    ASSERT_TRUE(s.waitFor("PIC16F84A", 1)) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    // The screen below the top line, whose clock moves on.
    auto belowTopLine = [&s] {
        const std::vector<std::string> all = s.screen();
        if (all.empty()) return all;
        return std::vector<std::string>(all.begin() + 1, all.end());
    };
    const std::vector<std::string> loaded = belowTopLine();

    // Save Program of the loaded image: told, and the image stays.
    s.keys("M-f");
    ASSERT_TRUE(s.waitFor("Save Program")) << s.dump();
    s.keys("s");
    ASSERT_TRUE(s.waitFor("Save Program File")) << s.dump();
    s.type("saved");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Cannot write saved.hex")) << s.dump();
    EXPECT_TRUE(s.contains("File too large")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitGone("Cannot write saved.hex")) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_EQ(belowTopLine(), loaded) << s.dump();

    s.keys("M-s");
    ASSERT_TRUE(s.waitFor("Hardware")) << s.dump();
    s.keys("s");
    ASSERT_TRUE(s.waitFor("Cannot write TOLMAK.INI")) << s.dump();
    EXPECT_TRUE(s.contains("File too large")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitGone("Cannot write TOLMAK.INI")) << s.dump();
    // Still on the main screen with the image, ready for the next command.
    EXPECT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_EQ(belowTopLine(), loaded) << s.dump();

    s.keys("F10");
    ASSERT_TRUE(s.waitFor("Cannot write TOLMAK.INI")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(s.terminalModesKept()) << s.dump();
    EXPECT_EQ(readFile(s.path("TOLMAK.INI")), settings) << "the old settings file stays whole";
}

TEST(FailingSaves, ATraceThatCannotBeWrittenIsToldOnceAtStartUp) {
    TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here");
    Session s("trace-not-written");
    s.environment["TOLMAK_TRACE"] = "missing/run.vcd";
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("Cannot write missing/run.vcd")) << s.dump();
    EXPECT_TRUE(s.contains("No such file or directory")) << s.dump();
    EXPECT_TRUE(s.contains("The lines are not traced.")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitGone("Cannot write missing/run.vcd")) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();

    // A device command runs on the programmer untraced, and the box does not come back.
    s.keys("F7");
    const auto insertPicture = [&s] {
        return s.contains("Insert PIC this way !!!") || s.contains("Use an adaptor !!!");
    };
    ASSERT_TRUE(s.waitUntil([&] {
        if (insertPicture()) {
            s.keys("Enter");
            s.waitUntil([&] { return !insertPicture(); });
        }
        return s.contains("Device Blank ") || s.contains("Device not Blank");
    })) << s.dump();
    EXPECT_FALSE(s.contains("Cannot write")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitUntil([&] {
        return !s.contains("Device Blank ") && !s.contains("Device not Blank");
    })) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_FALSE(s.contains("Cannot write")) << s.dump();

    s.keys("F10");
    int status = -1;
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(s.path("missing"))) << "nothing made the folder";
}

}  // namespace
}  // namespace tolmak::e2e

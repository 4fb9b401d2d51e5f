// The full-screen program on a disk that cannot take the settings file: Settings > Save says so
// in an Error box and the program goes on with its image; Exit says so and ends with status 1.
// A file-size limit (with SIGXFSZ ignored) stands in for the full disk.
#include <gtest/gtest.h>

#include "session.h"

namespace tolmak::e2e {
namespace {

TEST(FailingSaves, SettingsThatCannotBeSavedAreToldAndOnlyExitEndsTheProgram) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux cannot run here";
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
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    s.keys("M-s");
    ASSERT_TRUE(s.waitFor("Hardware")) << s.dump();
    s.keys("s");
    ASSERT_TRUE(s.waitFor("Cannot write TOLMAK.INI")) << s.dump();
    EXPECT_TRUE(s.contains("File too large")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitGone("Cannot write TOLMAK.INI")) << s.dump();
    // Still on the main screen, ready for the next command.
    EXPECT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_FALSE(s.contains("program status")) << s.dump();

    s.keys("F10");
    ASSERT_TRUE(s.waitFor("Cannot write TOLMAK.INI")) << s.dump();
    s.keys("Enter");
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(s.terminalModesKept()) << s.dump();
    EXPECT_EQ(readFile(s.path("TOLMAK.INI")), settings) << "the old settings file stays whole";
}

}  // namespace
}  // namespace tolmak::e2e

#include "fullscreen/log_settings.h"

#include <unistd.h>

#include <filesystem>

#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class LogSettingsTest : public testing::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tolmak-log-dialog-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "dir.csv");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        DialogFixture::TearDown();
    }
    std::filesystem::path folder_;
};

TEST_F(LogSettingsTest, OkStoresTheFileAndAFileThatCannotTakeLinesIsRefused) {
    const std::string good = (folder_ / "Line_1.csv").string();
    const std::string folder = (folder_ / "dir.csv").string();
    const struct {
        std::string before;
        std::string keys;
        std::string after;
        bool refused;
    } cases[] = {
        {"", "=" + good + " Enter", good, false},  // case kept
        {"", "=" + good + " Escape", "", false},
        {"", "=" + good + " Tab Enter", "", false},  // Enter on Cancel
        {"", "=" + good + " Tab Tab Enter", good, false},
        {"a.csv", "BSpace BSpace BSpace BSpace BSpace Enter", "", false},  // emptied: no log
        {"a.csv", "BSpace BSpace BSpace BSpace BSpace =" + folder + " Enter", "a.csv", true},
    };
    for (const auto& c : cases) {
        restart();
        gSettings.LogFile = c.before;
        keys(c.keys);
        LogSettingsDialog();
        EXPECT_EQ(gSettings.LogFile, c.after) << c.keys;
        const bool errorShown =
            !shownMessages().empty() && shownMessages().back().kind == kBoxError;
        EXPECT_EQ(errorShown, c.refused) << c.keys;
        EXPECT_TRUE(keyEventsEnabled()) << c.keys;
    }
}

// Window 7 from column 13, row 8: window row r, column c is screen row 7 + r, column 12 + c.
TEST_F(LogSettingsTest, TheFieldShowsTheFileKept) {
    gSettings.LogFile = "bench.csv";
    EXPECT_THROW(LogSettingsDialog(), KeyScriptExhausted);
    EXPECT_EQ(text(8, 37, 10), " Log File ");
    EXPECT_EQ(text(13, 21, 15), "File: bench.csv");
    EXPECT_EQ(text(16, 28, 10), "< Cancel >");
    EXPECT_EQ(text(16, 44, 6), "< OK >");
}

// The field runs inside the box: a file name longer than the field neither covers the box's
// right border nor reaches into the function key list beside it.
TEST_F(LogSettingsTest, TheFieldStaysInsideTheBox) {
    gSettings.LogFile = "/srv/bench/production/" + std::string(60, 'x') + ".csv";
    EXPECT_THROW(LogSettingsDialog(), KeyScriptExhausted);
    EXPECT_EQ(ch(12, 68), 0xBA);  // the double vertical line of the box
    EXPECT_EQ(ch(13, 68), 0xBA);
    EXPECT_EQ(text(13, 21, 6), "File: ");
    EXPECT_EQ(text(13, 67, 1), " ");
}

}  // namespace
}  // namespace tolmak

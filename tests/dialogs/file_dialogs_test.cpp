#include "fullscreen/file_dialogs.h"

#include <unistd.h>

#include <fstream>

#include "fullscreen/text_front_end.h"
#include "fullscreen/view_state.h"
#include "image/hex_reader.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/file_list.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class FileNameDialogTest : public testing::DialogFixture {};

TEST_F(FileNameDialogTest, ReturnsTheTextAsTypedOrNothing) {
    const struct {
        const char* keys;
        const char* expected;
    } cases[] = {
        {"Enter", ".hex"},                    // the caller takes this for no choice
        {"=TEST Enter", "TEST.hex"},          // typed in front of the extension
        {"=blink Enter", "blink.hex"},        // no upper-casing
        {"Tab Enter", ""},                    // the highlight went to Cancel
        {"=TEST Tab Tab Enter", "TEST.hex"},  // and came back to OK
        {"=TEST Tab Tab Tab Enter", "TEST.hex"},
        {"=TEST Tab Space Enter", ""},  // Space on Cancel changes nothing
        {"=TEST Escape", ""},
        {"End BSpace BSpace BSpace =ex Enter", ".ex"},
    };
    for (const auto& c : cases) {
        restart();
        keys(c.keys);
        EXPECT_EQ(text::FileNameDialog("Save Program File", ".hex"), c.expected) << c.keys;
        EXPECT_TRUE(keyEventsEnabled());
    }
}

TEST_F(FileNameDialogTest, Layout) {
    keys("=AB");
    EXPECT_THROW(text::FileNameDialog("Open Program File", ".hex"), KeyScriptExhausted);
    // Window 7 from column 26, row 7: window row r, column c is screen row 6 + r, column 25 + c.
    EXPECT_EQ(text(7, 32, 19), " Open Program File ");
    EXPECT_EQ(text(9, 32, 5), "File:");
    EXPECT_EQ(text(9, 38, 12), "AB.hex      ");
    EXPECT_EQ(attr(9, 38), 0x07);
    EXPECT_EQ(text(12, 31, 10), "< Cancel >");
    EXPECT_EQ(text(12, 44, 6), "< OK >");
}

// A throw-away current folder.
class FileListTest : public testing::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tolmak-list-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        DialogFixture::TearDown();
    }
    void touch(const std::string& name, const std::string& content = "") {
        std::ofstream(folder_ / name, std::ios::binary) << content;
    }
    std::filesystem::path previous_, folder_;
    static inline int counter_ = 0;
};

TEST_F(FileListTest, SortedMatchingFilesOnly) {
    for (const char* name : {"Z.HEX", "B.HEX", "A.HEX", "blink.hex", "a.Hex", "notes.txt",
                             ".hidden.hex", "hex", "x.hexx"})
        touch(name);
    std::filesystem::create_directory(folder_ / "dir.hex");
    EXPECT_EQ(matchingFiles(folder_, "*.hex"),
              (std::vector<std::string>{"A.HEX", "B.HEX", "Z.HEX", "a.Hex", "blink.hex"}));
    EXPECT_EQ(matchingFiles(folder_, "*.HEX"), matchingFiles(folder_, "*.hex"));
    EXPECT_EQ(matchingFiles(folder_ / "missing", "*.hex"), std::vector<std::string>{});

    EXPECT_THROW(text::FileListDialog(" Open Program File ", "*.hex"), KeyScriptExhausted);
    EXPECT_EQ(text(6, 32, 5), "A.HEX");
    EXPECT_EQ(text(10, 32, 9), "blink.hex");
    EXPECT_EQ(ch(11, 30), kCharDoubleBottomLeft);  // five files: bottom row 5 + 6

    const struct {
        const char* keys;
        const char* expected;
    } cases[] = {
        {"Enter", "A.HEX"}, {"Down Enter", "B.HEX"}, {"End Enter", "blink.hex"}, {"Escape", ""}};
    for (const auto& c : cases) {
        restart();
        keys(c.keys);
        EXPECT_EQ(text::FileListDialog(" Open Program File ", "*.hex"), c.expected) << c.keys;
        EXPECT_TRUE(keyEventsEnabled());
    }
}

TEST_F(FileListTest, LongNamesAreShownShortenedAndReturnedWhole) {
    touch("a_very_long_program_name.hex");
    touch("A.H");
    keys("Enter");
    EXPECT_EQ(text::FileListDialog(" Open ", "*.hex"), "a_very_long_program_name.hex");
    restart();
    EXPECT_THROW(text::FileListDialog(" Open ", "*.hex"), KeyScriptExhausted);
    EXPECT_EQ(text(6, 32, 18), "a_very_lon...e.hex");
    // A lone file gets an empty second row, which gives nothing.
    restart();
    keys("Down Enter");
    EXPECT_EQ(text::FileListDialog(" Open ", "*.hex"), "");
    // A name of three characters is too short to be chosen.
    restart();
    keys("Enter");
    EXPECT_EQ(text::FileListDialog(" Open ", "*.h"), "");
    EXPECT_EQ(shortenedName("A.HEX", 18), "A.HEX");
    EXPECT_EQ(shortenedName("exactly_18_chars.h", 18), "exactly_18_chars.h");
}

// Names that one cut would make alike keep as much more of their end as tells them apart; the
// others keep the usual cut.
TEST(ShortenedNames, NoTwoEntriesReadTheSame) {
    const std::vector<std::string> names = {"auto_PIC16F628A.hex", "auto_PIC16F648A.hex",
                                            "auto_PIC16F877A_board.hex",
                                            "a_very_long_program_name.hex", "short.hex"};
    const std::vector<std::string> shown = shortenedNames(names, 18);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"auto_PIC...28A.hex", "auto_PIC...48A.hex",
                                        "auto_PIC16...d.hex", "a_very_lon...e.hex", "short.hex"}));
}

TEST_F(FileListTest, BottomRowByCountAndNothingToOpen) {
    EXPECT_THROW(text::FileListDialog(" Open ", "*.hex"), KeyScriptExhausted);
    EXPECT_EQ(text(6, 32, 15), "Nothing to open");
    EXPECT_EQ(ch(10, 30), kCharDoubleBottomLeft);
    restart();
    keys("Enter");
    EXPECT_EQ(text::FileListDialog(" Open ", "*.hex"), "");

    for (int i = 0; i < 13; ++i) touch("F" + std::to_string(10 + i) + ".HEX");
    restart();
    EXPECT_THROW(text::FileListDialog(" Open ", "*.hex"), KeyScriptExhausted);
    EXPECT_EQ(ch(19, 30), kCharDoubleBottomLeft);  // 13 files: row 13 + 6
    touch("F99.HEX");
    restart();
    EXPECT_THROW(text::FileListDialog(" Open ", "*.hex"), KeyScriptExhausted);
    EXPECT_EQ(ch(20, 30), kCharDoubleBottomLeft);  // 14 files: row 20
    EXPECT_EQ(text(19, 32, 7), "F99.HEX");
}

// A file chosen in the list, remembered in the settings file and loaded again by name in a later
// run is the same file, also beside a name that differs only in case.
TEST_F(FileListTest, RememberedChoiceReloadsTheSameFile) {
    touch("BLINK.HEX", ":020000000B30C3\r\n:00000001FF\r\n");
    touch("blink.hex", ":020000000A30C4\r\n:00000001FF\r\n");
    gShell.SettingsPath = folder_ / "TOLMAK.INI";
    FrontEndScope text(textFrontEnd());
    keys("Down Enter");  // BLINK.HEX sorts first
    OpenProgramFile(0);
    ASSERT_EQ(gImage.ProgramMemory[0], 0x300A);
    WriteSettings();

    gSettings = Settings{};
    gImage.ProgramMemory[0] = 0;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.LastUsedProgFile, "blink");
    OpenProgramFile(1);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x300A);
    EXPECT_EQ(gImage.ProgramTitle, "blink.hex");
}

TEST(SortStringsTest, SortsThePositionsGiven) {
    std::vector<std::string> list{"b", "B", "a", "A", "c"};
    SortStrings(list, 5, 1);
    EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "a", "b", "c"}));
    list = {"b", "a", "c", "B"};
    SortStrings(list, 3, 0);  // the fourth stays where it is
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c", "B"}));
    std::vector<std::string> many;
    for (int i = 0; i < 500; ++i) many.push_back(std::to_string((i * 7919) % 500));
    std::vector<std::string> expected = many;
    std::sort(expected.begin(), expected.end());
    SortStrings(many, 500, 1);
    EXPECT_EQ(many, expected);
    std::vector<std::string> same(40, "X.HEX");
    SortStrings(same, 40, 1);
    EXPECT_EQ(same, std::vector<std::string>(40, "X.HEX"));
}

}  // namespace
}  // namespace tolmak

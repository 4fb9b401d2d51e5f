#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "catalogue/device_catalogue.h"
#include "fullscreen/buffer_views.h"
#include "fullscreen/view_state.h"
#include "image/hex_text.h"
#include "main_screen_fixture.h"
#include "operations/calibration.h"
#include "operations/operation_frame.h"
#include "platform/own_path.h"
#include "platform/text_screen.h"

namespace tolmak::testing {
namespace {

class ViewsTest : public MainScreenTest {};

TEST_F(ViewsTest, ProgramLineShowsWordsAndTheirLowBytesAsCharacters) {
    gImage.ProgramMemory[0] = 0x2805;
    gImage.ProgramMemory[1] = 0x3FFF;
    gImage.ProgramMemory[2] = 0x0183;
    gImage.ProgramMemory[3] = 0x1683;
    gImage.ProgramMemory[8] = 0x3441;   // 'A'
    gImage.ProgramMemory[9] = 0x347E;   // '~', the last printable
    gImage.ProgramMemory[10] = 0x3420;  // blank is not printable here
    ShowProgramView(0);
    EXPECT_EQ(text(3, 24, 15), "  PROGRAM DATA ");
    EXPECT_EQ(text(4, 5, 54), "0000: 2805 3FFF 0183 1683 3FFF 3FFF 3FFF 3FFF ........");
    EXPECT_EQ(text(5, 5, 54), "0008: 3441 347E 3420 3FFF 3FFF 3FFF 3FFF 3FFF A~......");
    // Colours alternate by line when the Colours setting is on; off, every line is black.
    EXPECT_EQ(attr(4, 5), ColourAttribute(kBlack, kLightGrey));
    EXPECT_EQ(attr(5, 5), ColourAttribute(kBrown, kLightGrey));
    gSettings.Colours = 0;
    ShowProgramView(1);
    EXPECT_EQ(attr(5, 5), ColourAttribute(kBlack, kLightGrey));

    // A 12-bit part shows three digits per word.
    useDevice(512, 0, kFamilyEprom12);
    gImage.ProgramTitle = "blink.hex";
    ShowProgramView(0);
    EXPECT_EQ(text(4, 5, 46), "0000: FFF FFF FFF FFF FFF FFF FFF FFF ........");
    EXPECT_NE(row(3).find(" BLINK.HEX "), std::string::npos) << row(3);
}

// The screen keeps the views' positions; the core sends them back to their first lines, one view
// or both, and learns whether one was elsewhere (then it redraws).
TEST_F(ViewsTest, ViewsGoBackToTheirFirstLinesWhenTheCoreAsks) {
    struct Case {
        int progTop, dataTop;
        bool program, data;
        bool scrolled;
        int progAfter, dataAfter;
    };
    const Case cases[] = {
        {5, 3, true, true, true, 0, 0},   {5, 3, true, false, true, 0, 3},
        {5, 3, false, true, true, 5, 0},  {0, 3, true, false, false, 0, 3},
        {5, 0, false, true, false, 5, 0}, {0, 0, true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        gViews.ProgViewTop = c.progTop;
        gViews.DataViewTop = c.dataTop;
        EXPECT_EQ(ViewsToTop(c.program, c.data), c.scrolled) << c.progTop << c.dataTop;
        EXPECT_EQ(gViews.ProgViewTop, c.progAfter) << c.progTop << c.dataTop;
        EXPECT_EQ(gViews.DataViewTop, c.dataAfter) << c.progTop << c.dataTop;
    }
}

TEST_F(ViewsTest, PageDownOnA1024WordDeviceEndsWithWords3A8To3FF) {
    std::vector<int> tops{gViews.ProgViewTop};
    for (int i = 0; i < 12; ++i) {
        ProgramPageDown();
        tops.push_back(gViews.ProgViewTop);
    }
    EXPECT_EQ(tops, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 117, 117}));
    EXPECT_EQ(text(4, 5, 6), "03A8: ");
    EXPECT_EQ(text(14, 5, 6), "03F8: ");
    for (int expected : {106, 95}) {
        ProgramPageUp();
        EXPECT_EQ(gViews.ProgViewTop, expected);
    }
    for (int i = 0; i < 10; ++i) ProgramPageUp();
    EXPECT_EQ(gViews.ProgViewTop, 0);
    EXPECT_EQ(text(4, 5, 6), "0000: ");
}

TEST_F(ViewsTest, ShortDeviceAndLinesPastTheEnd) {
    // Fewer words than a page: nothing to page to, and lines past the end are empty.
    useDevice(40, 0);
    ProgramPageDown();
    EXPECT_EQ(gViews.ProgViewTop, 0);
    EXPECT_EQ(text(8, 5, 6), "0020: ");
    EXPECT_EQ(text(9, 5, 54), std::string(54, ' '));
}

TEST_F(ViewsTest, EepromViewPagesOnlyWhenItHoldsMoreThanFourLines) {
    const struct {
        int dataSize;
        std::vector<int> tops;
    } cases[] = {{64, {0, 0, 0}}, {128, {0, 4, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSize);
        useDevice(1024, c.dataSize);
        gViews.DataViewTop = 0;
        gImage.DataMemory[0x40] = 0x5A;
        std::vector<int> tops{gViews.DataViewTop};
        for (int i = 0; i < 2; ++i) {
            DataPageDown();
            tops.push_back(gViews.DataViewTop);
        }
        EXPECT_EQ(tops, c.tops);
        const bool paged = c.tops.back() == 4;
        EXPECT_EQ(text(18, 6, 8), paged ? "40: 5A F" : "00: FF F");
        DataPageUp();
        EXPECT_EQ(gViews.DataViewTop, 0);
        EXPECT_EQ(text(21, 6, 8), "30: FF F");
    }
    EXPECT_EQ(text(17, 27, 10), "  EE DATA ");
}

TEST_F(ViewsTest, DataViewFollowsItsSettingAndTheDevice) {
    ShowProgramView(0);
    EXPECT_TRUE(gViews.DataViewOpen);
    const TextGrid withData = grid();
    gSettings.ShowDataWindow = 0;
    ShowProgramView(1);
    EXPECT_FALSE(gViews.DataViewOpen);
    EXPECT_EQ(text(18, 6, 4), "    ");
    gSettings.ShowDataWindow = 1;
    useDevice(512, 0, kFamilyEprom12);
    ShowProgramView(1);
    EXPECT_FALSE(gViews.DataViewOpen);
    gSettings.ShowProgWindow = 0;
    ShowProgramView(0);
    EXPECT_FALSE(gViews.ProgViewOpen);
    EXPECT_EQ(text(4, 5, 4), "    ");
    EXPECT_NE(grid(), withData);
}

TEST_F(ViewsTest, EepromTitleFollowsTheLoadedDataFile) {
    ShowProgramView(0);
    EXPECT_NE(row(17).find(" EE DATA "), std::string::npos) << row(17);
    // A data file loaded into the open window: its name on the frame, the old title gone.
    gImage.DataTitle = "calib.hex";
    gImage.DataMemory[0] = 0x42;
    ShowDataView();
    EXPECT_NE(row(17).find(" CALIB.HEX "), std::string::npos) << row(17);
    EXPECT_EQ(row(17).find("EE DATA"), std::string::npos) << row(17);
    EXPECT_EQ(text(18, 6, 6), "00: 42");
    // Cleared again: the empty title comes back with the program view redrawn.
    ClearBuffer();
    ShowProgramView(0);
    EXPECT_NE(row(17).find(" EE DATA "), std::string::npos) << row(17);
    EXPECT_EQ(row(17).find("CALIB"), std::string::npos) << row(17);
}

// Device selection from a catalogue of a large and a small part, beside a stand-in program path.
class ViewsAfterSelectionTest : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        folder_ =
            std::filesystem::temp_directory_path() / ("tolmak-views-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "DEVICE.INI", std::ios::binary)
            << "PIC16F877    8192  256  1      1     40   25     10   0   0    1\r\n"
               "PIC16F84     1024  64   1      1     18   25     10   0   0    1\r\n"
               "F1 1 0 0 0 0 0 0 0 0 CP0 /PWRTE WDTE -\r\n";
        overrideExecutablePath(folder_ / "tolmak");
        resetSelectionState();
    }
    void TearDown() override {
        overrideExecutablePath({});
        std::filesystem::remove_all(folder_);
        MainScreenTest::TearDown();
    }
    static void select(const std::string& name) {
        gDevice.Name = name;
        SelectDevice(kSelectByName);
    }
    static void scrollBothViews() {
        for (int i = 0; i < 3; ++i) {
            ProgramPageDown();
            DataPageDown();
        }
        ASSERT_EQ(text(4, 5, 6), "0108: ");
        ASSERT_EQ(text(18, 6, 4), "C0: ");
    }

  private:
    std::filesystem::path folder_;
};

TEST_F(ViewsAfterSelectionTest, SelectingADeviceShowsBothViewsFromTheirFirstLine) {
    // To a smaller device: the screen must not keep the lines the larger one was scrolled to.
    select("PIC16F877");
    ShowProgramView(0);
    scrollBothViews();
    select("PIC16F84");
    ASSERT_EQ(gDevice.Name, "PIC16F84");
    EXPECT_EQ(text(4, 5, 6), "0000: ");
    EXPECT_EQ(text(18, 6, 4), "00: ");
    // The same device chosen again: the views go back to the top on the screen too.
    select("PIC16F877");
    scrollBothViews();
    select("PIC16F877");
    EXPECT_EQ(gViews.ProgViewTop, 0);
    EXPECT_EQ(text(4, 5, 6), "0000: ");
    EXPECT_EQ(text(18, 6, 4), "00: ");
}

// The factory calibration read from one part is not shown for the next device chosen; choosing
// the same device again keeps it.
TEST_F(ViewsAfterSelectionTest, AnotherDeviceForgetsTheCalibrationReadFromTheLastPart) {
    select("PIC16F877");
    gCalibration = {.read = true, .oscillatorWord = 0x3470, .bandgapBits = 0x2000};
    select("PIC16F877");
    EXPECT_TRUE(gCalibration.read);
    select("PIC16F84");
    EXPECT_FALSE(gCalibration.read);
    EXPECT_EQ(gCalibration.oscillatorWord, 0x3FFF);
}

TEST(ParseHexText, DigitsFromTheRightUpToTheFirstOther) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"1G3", 3},        {"", 0},   {"FFFF", 0xFFFF}, {"00A", 0xA},
                 {"12345", 0x2345}, {"3f", 0}, {" 7F", 0x7F},    {"123456789ABC", 0x9ABC}};
    for (const auto& c : cases) EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

class EditDialogTest : public MainScreenTest {
  protected:
    static int cursorRow() { return cursorState().row; }
};

TEST_F(EditDialogTest, EditProgramStoresAndReopensAtTheNextAddressOnTheDataField) {
    type("00A");
    press({"Tab"});
    type("1234");
    press({"Enter"});
    // The second dialog waits for keys that never come.
    EXPECT_THROW(EditProgram(), KeyScriptExhausted);
    EXPECT_EQ(gImage.ProgramMemory[0x00A], 0x1234);
    EXPECT_EQ(text(8, 36, 14), " Edit Program ");
    EXPECT_EQ(text(11, 44, 3), "00B");
    EXPECT_EQ(text(13, 44, 4), "3FFF");
    EXPECT_EQ(cursorRow(), 13);  // the data field has the focus
}

TEST_F(EditDialogTest, CancelAndEscStoreNothing) {
    // Tab from the last field moves the selection to Cancel; Enter there cancels.
    type("005");
    press({"Tab"});
    type("1111");
    press({"Tab", "Enter"});
    EditProgram();
    press({"Escape"});
    EditData();
    EXPECT_EQ(gImage.ProgramMemory[5], 0x3FFF);
    EXPECT_FALSE(gImage.DataPresent);
}

TEST_F(EditDialogTest, EditDataPastTheBufferIsRefusedWithAMessage) {
    type("500");
    press({"Tab"});
    type("12");
    press({"Enter", "Enter"});  // the dialog, then the message box
    press({"Escape"});          // the dialog again
    EditData();
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].kind, kBoxError);
    EXPECT_EQ(shownMessages()[0].line1, "Address 0500 lies past the end");
    EXPECT_FALSE(gImage.DataPresent);

    type("03F");
    press({"Tab"});
    type("A5");
    press({"Enter", "Escape"});
    EditData();
    EXPECT_EQ(gImage.DataMemory[0x3F], 0xA5);
    EXPECT_TRUE(gImage.DataPresent);
}

// The address fields hold four digits when the program memory has more than 4096 words, three
// otherwise; an address past the device is refused with the error box and stores nothing.
TEST_F(EditDialogTest, EditProgramAddressFitsTheDeviceAndAnAddressPastItIsRefused) {
    const struct {
        int words;
        const char* typed;
        int stored;           // the address that gets the value, or -1 for a refusal
        const char* reopens;  // the address field of the dialog that opens next
    } cases[] = {
        {8192, "1FFF", 0x1FFF, "1FFF"},  // after the last word the dialog stays on it
        {8192, "2000", -1, "0000"},     {8192, "1FFE", 0x1FFE, "1FFF"}, {4096, "FFF", 0xFFF, "FFF"},
        {4096, "1234", 0x123, "124"},  // three digits: a fourth is not taken
        {1024, "3FF", 0x3FF, "3FF"},    {1024, "7FF", -1, "000"},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.words) + " words, " + c.typed;
        useDevice(c.words, 64);
        resetBoxes();
        type(c.typed);
        press({"Tab"});
        type("1234");
        press({"Enter"});
        if (c.stored < 0) press({"Enter"});  // the error box
        EXPECT_THROW(EditProgram(), KeyScriptExhausted) << name;
        EXPECT_EQ(text(11, 44, 5), c.reopens + std::string(5 - std::strlen(c.reopens), ' '))
            << name;
        if (c.stored < 0) {
            ASSERT_EQ(shownMessages().size(), 1u) << name;
            EXPECT_EQ(shownMessages()[0].kind, kBoxError) << name;
            EXPECT_EQ(shownMessages()[0].line1, "Address " +
                                                    std::string(4 - std::strlen(c.typed), '0') +
                                                    c.typed + " lies past the end")
                << name;
        } else {
            EXPECT_TRUE(shownMessages().empty()) << name;
            EXPECT_EQ(gImage.ProgramMemory[c.stored], 0x1234) << name;
            gImage.ProgramMemory[c.stored] = 0x3FFF;
        }
        for (int a = 0; a < kProgramMemoryWords; ++a)
            ASSERT_EQ(gImage.ProgramMemory[a], 0x3FFF) << name << " at " << a;
    }
}

TEST_F(EditDialogTest, FillProgramTakesFourDigitsOnLargePartsAndRefusesAnEndPastThePart) {
    const struct {
        int words;
        const char* start;
        const char* end;
        bool filled;
    } cases[] = {
        {8192, "1FF0", "1FFF", true},
        {8192, "1FF0", "2000", false},
        {1024, "3F0", "3FF", true},
        {1024, "3F0", "400", false},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.words) + " words, " + c.start + "-" + c.end;
        useDevice(c.words, 64);
        resetBoxes();
        type(c.start);
        press({"Tab"});
        type(c.end);
        press({"Tab"});
        type("0000");
        press({"Enter"});
        if (!c.filled) press({"Enter"});  // the error box
        FillProgram();
        EXPECT_EQ(shownMessages().size(), c.filled ? 0u : 1u) << name;
        const int first = static_cast<int>(ParseHex(c.start));
        for (int a = 0; a < kProgramMemoryWords; ++a) {
            const bool inside = c.filled && a >= first && a <= static_cast<int>(ParseHex(c.end));
            ASSERT_EQ(gImage.ProgramMemory[a], inside ? 0 : 0x3FFF) << name << " at " << a;
        }
    }
}

TEST_F(EditDialogTest, FillsSetTheRangeAndAnEmptyRangeChangesNothing) {
    type("10");
    press({"Tab"});
    type("0F");
    press({"Tab"});
    type("00");
    press({"Enter"});
    FillData();
    for (int a = 0; a < kDataMemoryBytes; ++a) ASSERT_EQ(gImage.DataMemory[a], 0xFF) << a;
    EXPECT_TRUE(gImage.DataPresent);

    type("010");
    press({"Tab"});
    type("012");
    press({"Tab"});
    type("0000");
    press({"Enter"});
    FillProgram();
    EXPECT_EQ(gImage.ProgramMemory[0x0F], 0x3FFF);
    for (int a = 0x10; a <= 0x12; ++a) EXPECT_EQ(gImage.ProgramMemory[a], 0) << a;
    EXPECT_EQ(gImage.ProgramMemory[0x13], 0x3FFF);
}

}  // namespace
}  // namespace tolmak::testing

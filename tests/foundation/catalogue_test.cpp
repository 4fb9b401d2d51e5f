#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/device_catalogue.h"
#include "fullscreen/main_menu.h"
#include "fullscreen/text_front_end.h"
#include "fullscreen/view_state.h"
#include "image/memory_image.h"
#include "operations/operation_frame.h"
#include "platform/display.h"
#include "program_folder.h"
#include "shell_core/message_box.h"
#include "tui/menu.h"
#include "tui/screen.h"

namespace tolmak::testing {
namespace {

class Catalogue : public ProgramFolder {
  protected:
    void useCatalogue(const std::string& text) { writeDosFile("DEVICE.INI", text); }
    // By name, as start-up does with the name read from the settings file.
    void select(const std::string& name) {
        gDevice.Name = name;
        SelectDevice(kSelectByName);
    }
    // By catalogue number, as the chooser does.
    bool choose(const std::string& name) {
        const auto catalogue = readCatalogue();
        for (std::size_t i = 0; catalogue && i < catalogue->devices.size(); ++i) {
            if (field(catalogue->devices[i], 0) == name)
                return MakeDeviceCurrent(static_cast<int>(i));
        }
        ADD_FAILURE() << name << " is not in the catalogue";
        return false;
    }
};

// The text front end on the headless display, for as long as the scope lasts: it draws, so it
// needs a screen to draw on.
class TextScreen {
  public:
    TextScreen() {
        startHeadlessDisplay();
        previous_ = setFrontEnd(&textFrontEnd());
    }
    ~TextScreen() {
        setFrontEnd(previous_);
        stopDisplay();
    }
    TextScreen(const TextScreen&) = delete;
    TextScreen& operator=(const TextScreen&) = delete;

  private:
    FrontEnd* previous_ = nullptr;
};

TEST(CatalogueLines, FieldsAreSplitAtBlanksAndTabs) {
    EXPECT_EQ(splitFields("  A  B\tC \t\t D\t"), (std::vector<std::string>{"A", "B", "C", "D"}));
    std::string many;
    for (int i = 0; i < 25; ++i) many += std::to_string(i) + " ";
    const auto fields = splitFields(many);
    ASSERT_EQ(fields.size(), 19u);
    EXPECT_EQ(fields.back(), "18");
    EXPECT_EQ(field(fields, 19), "");
    EXPECT_EQ(lineKind(""), CatalogueLineKind::Device);
    EXPECT_EQ(lineKind(";F"), CatalogueLineKind::Comment);
    EXPECT_EQ(lineKind("F1 2"), CatalogueLineKind::FuseSet);
    EXPECT_EQ(lineKind("f1 2"), CatalogueLineKind::Device);
}

TEST(CatalogueLines, AtMost130DeviceLinesAreTaken) {
    std::vector<std::string> lines;
    for (int i = 0; i < 140; ++i) {
        lines.push_back("D" + std::to_string(i));
        if (i % 10 == 0) lines.push_back("; comment");
    }
    const auto catalogue = parseCatalogue(lines);
    ASSERT_EQ(catalogue.devices.size(), 130u);
    EXPECT_EQ(catalogue.devices[129][0], "D129");
}

TEST_F(Catalogue, SelectsByExactNameAndTakesEveryField) {
    useCatalogue(kSmallCatalogue);
    select("PIC16F877");
    EXPECT_EQ(gDevice.Name, "PIC16F877");
    EXPECT_EQ(gDevice.ProgramSize, 8192);
    EXPECT_EQ(gDevice.DataSize, 256);
    EXPECT_EQ(gDevice.Family, 1);
    EXPECT_EQ(gDevice.FuseSet, 3);
    EXPECT_EQ(gDevice.PinCount, 40);
    EXPECT_EQ(gDevice.OverProgram, 8);
    EXPECT_FALSE(gDevice.OverProgramTimesPulses);
    EXPECT_EQ(gDevice.WarnCodeProtect, 1);
    // CP1 CP0 in the top bits and again at bits 5:4 give two-bit masks.
    EXPECT_EQ(gDevice.CP1Mask, 0x2020);
    EXPECT_EQ(gDevice.CP0Mask, 0x1010);
    EXPECT_TRUE(gDevice.HasCP1 && gDevice.HasCP0);
    EXPECT_EQ(gDevice.DebMask, 0x0800);
    EXPECT_EQ(gDevice.WrtMask, 0x0200);
    EXPECT_EQ(gDevice.DataProtectMask, 0x0100);
    EXPECT_TRUE(gDevice.HasDataProtect);
    EXPECT_EQ(gDevice.LvpMask, 0x0080);
    EXPECT_EQ(gDevice.BodenMask, 0x0040);
    EXPECT_EQ(gDevice.PwrteMask, 0x0008);
    EXPECT_TRUE(gDevice.PwrteInverted);
    EXPECT_EQ(gDevice.WdteMask, 0x0004);
    EXPECT_FALSE(gDevice.WdteInverted);
    EXPECT_EQ(gDevice.ConfigAndMask, 0x3FFF);
    EXPECT_EQ(gImage.ConfigWord, 0x3FFF);
    EXPECT_TRUE(recordingFrontEnd().dataEntries);
}

TEST_F(Catalogue, FuseNamesWithSlashZeroAndParity) {
    useCatalogue(
        "F 5 - - - - - - MPEEN 0 /WDTE 0 NEW /NEW1\n"
        "F 6 OSC2 /CP1 /DP - - - - - - - - -\n"
        "PICPAR 2048 0 2 5 28 25 3X 0 0 1 Lbl0 Lbl1\n"
        "PICOSC 1024 0 2 6 18 25 3 0 0 1\n");
    select("PICPAR");
    EXPECT_EQ(gDevice.MpeenMask, 0x0080);
    EXPECT_TRUE(gDevice.ParityMode);
    EXPECT_EQ(gDevice.WdteMask, 0x0020);  // field 10 is bit 5
    EXPECT_TRUE(gDevice.WdteInverted);
    EXPECT_EQ(gDevice.ConfigAndMask, 0x3FFF & ~0x0040 & ~0x0010);
    EXPECT_EQ(gDevice.NewMask, 0x0008);
    EXPECT_FALSE(gDevice.NewInverted);
    EXPECT_EQ(gDevice.New1Mask, 0x0004);
    EXPECT_TRUE(gDevice.New1Inverted);
    EXPECT_EQ(gDevice.NewLabel, "Lbl0");
    EXPECT_EQ(gDevice.New1Label, "Lbl1");
    EXPECT_EQ(gDevice.OverProgram, 3);
    EXPECT_TRUE(gDevice.OverProgramTimesPulses);
    EXPECT_FALSE(recordingFrontEnd().dataEntries);

    select("PICOSC");
    EXPECT_TRUE(gDevice.HasOsc2);
    EXPECT_TRUE(gDevice.HasCP1);  // a "/" before a protection name is ignored
    EXPECT_EQ(gDevice.CP1Mask, 0x1000);
    EXPECT_EQ(gDevice.DataProtectMask, 0x0800);
    EXPECT_FALSE(gDevice.ParityMode);  // the layout is cleared at every selection
    EXPECT_EQ(gDevice.WdteMask, 0);
    EXPECT_EQ(gDevice.NewLabel, "Lbl0");  // labels keep their text without NEW
}

// The optional device ID (field 13) and second fuse set (field 14): an old line without them
// reads as before; on a flash part's line a field that is no ID refuses the line and keeps the
// previous device, on an older family's line (where the field meant nothing) it reads as no ID.
TEST_F(Catalogue, DeviceIdAndSecondWordFields) {
    useCatalogue(
        "F 1 - - - - - - - - - CP0 /PWRTE WDTE WDTE WDTE\n"
        "F 2 BG BG 0 0 0 CPD CP0 BODEN MCLRE /PWRTE WDTE FOSC2\n"
        "F 3 0 0 0 0 0 0 0 0 0 0 0 0 /IESO FCMEN\n"
        "OLD 1024 64 1 1 18 0 10 0 0 1\n"
        "DASH 1024 64 1 1 18 0 10 0 0 1 - - -\n"
        "LOWER 1024 64 1 1 18 0 10 0 0 1 - - 0fc0\n"
        "TWOWORD 4096 256 8 2 18 0 0 0 0 1 - - 0760 3\n"
        "NOSET2 4096 256 8 2 18 0 0 0 0 1 - - 0760 9\n"
        "BADDIGIT 1024 64 5 1 18 0 0 0 0 1 - - 0FCG\n"
        "SHORT 1024 64 5 1 18 0 0 0 0 1 - - FC0\n"
        "REVISION 1024 64 5 1 18 0 0 0 0 1 - - 0FC1\n"
        "WIDE 1024 64 5 1 18 0 0 0 0 1 - - FFE0\n"
        "OLDNOTE 1024 64 1 1 18 0 10 0 0 1 - - 0FCG\n");
    const struct {
        const char* name;
        bool made;
        std::uint16_t id;
        int fuseSet2;
        const char* refusal;
    } cases[] = {
        {"OLD", true, 0, 0, ""},
        {"DASH", true, 0, 0, ""},
        {"LOWER", true, 0x0FC0, 0, ""},
        {"TWOWORD", true, 0x0760, 3, ""},
        {"NOSET2", false, 0, 0, "Fuses for this Device"},
        {"BADDIGIT", false, 0, 0, "Device ID of this Device"},
        {"SHORT", false, 0, 0, "Device ID of this Device"},
        {"REVISION", false, 0, 0, "Device ID of this Device"},
        {"WIDE", false, 0, 0, "Device ID of this Device"},
        {"OLDNOTE", true, 0, 0, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(choose("OLD"));
        shownMessages().clear();
        EXPECT_EQ(choose(c.name), c.made) << c.name;
        if (!c.made) {
            EXPECT_EQ(gDevice.Name, "OLD") << c.name;
            ASSERT_EQ(shownMessages().size(), 1u) << c.name;
            EXPECT_EQ(shownMessages()[0].line1, c.refusal) << c.name;
            continue;
        }
        EXPECT_EQ(gDevice.DeviceId, c.id) << c.name;
        EXPECT_EQ(gDevice.FuseSet2, c.fuseSet2) << c.name;
    }
    // Fields 14 and 15 of a first word's set name nothing: bits 1:0 stay oscillator bits.
    ASSERT_TRUE(choose("OLD"));
    EXPECT_EQ(gDevice.WdteMask, 0x0004);
    EXPECT_EQ(gDevice.Config2AndMask, 0);
    EXPECT_EQ(gDevice.Ieso2Mask | gDevice.Fcmen2Mask | gDevice.Fosc2Mask, 0);

    gImage.ConfigWord2 = 0x0001;
    ASSERT_TRUE(choose("TWOWORD"));
    EXPECT_EQ(gImage.ConfigWord2, 0x3FFF);  // a selection puts the second word back to blank
    EXPECT_EQ(gDevice.BandgapMask, 0x3000);
    EXPECT_EQ(gDevice.Fosc2Mask, 0x0004);
    EXPECT_EQ(gDevice.ConfigAndMask, 0x31FF);
    EXPECT_EQ(gDevice.Ieso2Mask, 0x0002);
    EXPECT_TRUE(gDevice.Ieso2Inverted);
    EXPECT_EQ(gDevice.Fcmen2Mask, 0x0001);
    EXPECT_FALSE(gDevice.Fcmen2Inverted);
    EXPECT_EQ(gDevice.Config2AndMask, 0x0003);
    // The second word's functions stay out of the first word's layout.
    EXPECT_EQ(gDevice.IesoMask | gDevice.FcmenMask, 0);
    // The next line's layout starts afresh.
    ASSERT_TRUE(choose("DASH"));
    EXPECT_EQ(gDevice.Config2AndMask | gDevice.Ieso2Mask | gDevice.BandgapMask, 0);
}

TEST_F(Catalogue, TwelveBitDeviceGetsItsBlankValue) {
    useCatalogue(kSmallCatalogue);
    ASSERT_TRUE(choose("PIC12C508"));
    EXPECT_EQ(gImage.BlankValue, 0x0FFF);
    EXPECT_EQ(gImage.ConfigWord, 0x0FFF);
    EXPECT_EQ(gDevice.ConfigAndMask, 0x0FFF);
    EXPECT_EQ(gDevice.MclreMask, 0x0010);
    EXPECT_EQ(gDevice.CP0Mask, 0x0008);
    EXPECT_EQ(gDevice.CalibrationWord, 1);
    EXPECT_EQ(GetProgramWord(511), 0x0FFF);
    EXPECT_EQ(gDevice.OverProgram, 11);
    EXPECT_TRUE(gDevice.OverProgramTimesPulses);
}

TEST_F(Catalogue, EmptyLineIsADeviceAndShiftsTheNumbers) {
    useCatalogue(
        "F 1 - - - - - - - - CP0 /PWRTE WDTE -\n"
        "PICA 1024 64 1 1 18 25 10 0 0 1\n"
        "\n"
        "PICB 2048 128 1 1 18 25 10 0 0 1\n");
    ASSERT_TRUE(MakeDeviceCurrent(2));
    EXPECT_EQ(gDevice.Name, "PICB");
    // The empty line names fuse set 0, which the file does not define.
    EXPECT_FALSE(MakeDeviceCurrent(1));
    EXPECT_EQ(gDevice.Name, "PICB");
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].line1, "Fuses for this Device");
}

TEST_F(Catalogue, MissingFuseSetKeepsThePreviousDeviceWhole) {
    useCatalogue(kSmallCatalogue);
    select("PIC16F877");
    const DeviceDescriptor before = gDevice;
    shownMessages().clear();
    EXPECT_FALSE(choose("PIC16F99"));
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].kind, kBoxWarning);
    EXPECT_EQ(shownMessages()[0].mode, kModeEscOnly);
    EXPECT_EQ(shownMessages()[0].line1, "Fuses for this Device");
    EXPECT_EQ(shownMessages()[0].line2, "are not defined.");
    EXPECT_EQ(gDevice.Name, "PIC16F877");
    EXPECT_EQ(gDevice.ProgramSize, before.ProgramSize);
    EXPECT_EQ(gDevice.CP1Mask, before.CP1Mask);
}

TEST_F(Catalogue, RefusedNameGivesWayToTheDeviceThatStaysCurrent) {
    useCatalogue(kSmallCatalogue);
    select("PIC16F877");
    SetProgramWord(0, 0x1234);
    select("PIC16F99");
    EXPECT_EQ(gDevice.Name, "PIC16F877");
    EXPECT_EQ(gDevice.ProgramSize, 8192);
    EXPECT_EQ(GetProgramWord(0), 0x1234);
    std::filesystem::remove(path("DEVICE.INI"));
    select("PIC16C84");
    EXPECT_EQ(gDevice.Name, "PIC16F877");
}

TEST_F(Catalogue, TheDecisionReturnsWhatTheUserIsToBeToldAndShowsNothing) {
    useCatalogue(kSmallCatalogue);
    select("PIC16F877");
    resetBoxes();
    gDevice.Name = "PIC16F99";  // its fuse set is not defined
    const Selection refused = selectDeviceByName();
    EXPECT_TRUE(shownMessages().empty());
    EXPECT_EQ(refused.before, "PIC16F877");
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0].kind, kBoxWarning);
    EXPECT_EQ(refused.messages[0].line1, "Fuses for this Device");
    EXPECT_EQ(refused.messages[0].line2, "are not defined.");
    EXPECT_EQ(gDevice.Name, "PIC16F877");

    std::filesystem::remove(path("DEVICE.INI"));
    const Selection missing = selectDeviceByName();
    EXPECT_FALSE(missing.catalogueRead);
    ASSERT_EQ(missing.messages.size(), 1u);
    EXPECT_EQ(missing.messages[0].kind, kBoxError);
    EXPECT_EQ(missing.messages[0].line1, "File DEVICE.INI is mising");
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(Catalogue, SelectionByNameClearsTheImageWhenTheDeviceChanges) {
    useCatalogue(kSmallCatalogue);
    select("PIC16C84");
    SetProgramWord(0, 0x1234);
    ShowInsertPrompt = false;
    select("PIC16C84");
    EXPECT_EQ(GetProgramWord(0), 0x1234);
    EXPECT_FALSE(ShowInsertPrompt);
    select("PIC12C508");
    EXPECT_EQ(GetProgramWord(0), 0x0FFF);
    EXPECT_TRUE(ShowInsertPrompt);
}

TEST_F(Catalogue, DataEntriesAndTheTopLineFollowTheDevice) {
    TextScreen screen;
    useCatalogue(kSmallCatalogue);
    resetMenus();
    for (int item = 1; item <= 9; ++item) MenuItemDefine(1, item, 1, "Item", 1);
    ClearScreen(kLightGrey, kBlack);
    select("PIC16C84");
    // The first selection of a run comes before the main screen exists.
    EXPECT_EQ(screenText(1, 60, 11), std::string(11, ' '));
    ASSERT_TRUE(choose("PIC12C508"));
    for (int item : {3, 4, 8, 9}) EXPECT_EQ(MenuBar.menus[1].items[item].state, 0) << item;
    EXPECT_EQ(MenuBar.menus[1].items[5].state, 1);
    EXPECT_EQ(screenText(1, 60, 11), "PIC12C508  ");
    EXPECT_EQ(screenAttr(1, 60), ColourAttribute(kRed, kLightGrey));
    ASSERT_TRUE(choose("PIC16F877"));
    for (int item : {3, 4, 8, 9}) EXPECT_EQ(MenuBar.menus[1].items[item].state, 1) << item;
    EXPECT_EQ(screenText(1, 60, 12), "PIC16F877   ");
    resetMenus();
}

TEST_F(Catalogue, DeviceLargerThanTheImageIsRefused) {
    useCatalogue(
        "F 1 - - - - - - - - CP0 /PWRTE WDTE -\n"
        "PICA 1024 64 1 1 18 25 10 0 0 1\n"
        "PICHUGE 20000 64 1 1 18 25 10 0 0 1\n");
    select("PICA");
    EXPECT_FALSE(choose("PICHUGE"));
    EXPECT_EQ(gDevice.Name, "PICA");
    EXPECT_EQ(shownMessages().size(), 1u);
}

TEST_F(Catalogue, MissingFileShowsTheErrorAndKeepsTheDevice) {
    gDevice.Name = "PIC16F84";
    SelectDevice(kSelectByName);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].kind, kBoxError);
    EXPECT_EQ(shownMessages()[0].mode, 3);
    EXPECT_EQ(shownMessages()[0].line1, "File DEVICE.INI is mising");
    EXPECT_EQ(shownMessages()[0].line2, "or it is corrupt.");
    // The built-in description stays current, under its own name.
    EXPECT_EQ(gDevice.Name, "PIC16C84");
    EXPECT_EQ(gDevice.ProgramSize, 1024);
}

TEST_F(Catalogue, NameChangeClearsTheImageSameNameDoesNot) {
    useCatalogue(kSmallCatalogue);
    select("PIC16C84");
    SetProgramWord(0, 0x1234);
    gImage.ProgramTitle = "BLINK.HEX";
    gImage.DataPresent = true;
    ShowInsertPrompt = false;
    ASSERT_TRUE(choose("PIC16C84"));
    EXPECT_EQ(GetProgramWord(0), 0x1234);
    EXPECT_FALSE(ShowInsertPrompt);
    ASSERT_TRUE(choose("PIC16F84"));
    EXPECT_EQ(GetProgramWord(0), 0x3FFF);
    EXPECT_EQ(gImage.ProgramTitle, "Program Data");
    EXPECT_FALSE(gImage.DataPresent);
    EXPECT_TRUE(ShowInsertPrompt);
}

TEST_F(Catalogue, ViewPositionsAreResetAndTheLastDeviceIsFound) {
    useCatalogue(kSmallCatalogue);
    resetBoxes();
    select("PIC16F99");  // the last line, refused for its fuse set: the views still reset
    const auto& redraws = recordingFrontEnd().redraws;
    EXPECT_EQ(std::count(redraws.begin(), redraws.end(), "programViewTop"), 1);
    EXPECT_EQ(std::count(redraws.begin(), redraws.end(), "dataViewTop"), 1);
    select("PIC12C508");
    EXPECT_EQ(gDevice.Name, "PIC12C508");
}

TEST_F(Catalogue, WithoutTheFallbackDeviceTheFirstUsableLineIsTaken) {
    useCatalogue(
        "F 1 - - - - - - - - CP0 /PWRTE WDTE -\n"
        "PICNOFUSE 1024 64 1 7 18 25 10 0 0 1\n"
        "PICB 2048 128 1 1 18 25 10 0 0 1\n");
    select("PICZZZ");
    EXPECT_EQ(gDevice.Name, "PICB");
    EXPECT_EQ(gImage.BlankValue, 0x3FFF);
    EXPECT_TRUE(shownMessages().empty());  // the refused line was tried without a word
}

TEST_F(Catalogue, ATabSeparatedCatalogueReadsAsABlankSeparatedOne) {
    useCatalogue(
        "F\t1\t-\t-\t-\t-\t-\t-\t-\t-\tCP0\t/PWRTE\tWDTE\t-\n"
        "PIC16F84\t1024\t64\t1\t1\t18\t25\t10\t0\t0\t1\n");
    select("PIC16F84");
    EXPECT_EQ(gDevice.Name, "PIC16F84");
    EXPECT_EQ(gDevice.ProgramSize, 1024);
    EXPECT_EQ(gDevice.DataSize, 64);
    EXPECT_EQ(gDevice.Family, 1);
    EXPECT_EQ(gDevice.WdteMask, 0x0008);  // field 12 names bit 3
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(Catalogue, ACatalogueWithoutAUsableDeviceSaysSoOnceAndKeepsTheBuiltInDevice) {
    std::string tenWithoutFuses;
    for (int i = 0; i < 10; ++i) tenWithoutFuses += "PICX" + std::to_string(i) + " 1024 64 1 9\n";
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"ten devices without fuse sets", tenWithoutFuses},
        {"the fallback device without its fuse set", "PIC16C84 1024 64 1 9\nPICB 2048 128 1 9\n"},
        {"a binary file", binary},
        {"an empty file", ""}};
    for (const auto& c : cases) {
        setStartupDefaults();
        resetSelectionState();
        shownMessages().clear();
        useCatalogue(c.text);
        select("PICZZZ");
        EXPECT_EQ(gDevice.Name, "PIC16C84") << c.what;
        EXPECT_EQ(gDevice.ProgramSize, 1024) << c.what;
        EXPECT_FALSE(firstSelectionDone()) << c.what;
        ASSERT_FALSE(shownMessages().empty()) << c.what;
        const ShownMessage& last = shownMessages().back();
        EXPECT_EQ(last.line1, "File DEVICE.INI holds") << c.what;
        EXPECT_EQ(last.line2, "no usable device.") << c.what;
        // At most the fallback device's own refusal comes before it, never one box per line.
        EXPECT_LE(shownMessages().size(), 2u) << c.what;
    }
}

}  // namespace
}  // namespace tolmak::testing

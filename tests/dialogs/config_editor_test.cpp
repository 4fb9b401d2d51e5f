#include "fullscreen/config_editor.h"

#include "catalogue/config_word.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

// No OSC2, no calibration word: WDTE at bit 2, /PWRTE at bit 3, CP0 over bits 13 to 4.
DeviceDescriptor twoBitDevice() {
    DeviceDescriptor d;
    d.Name = "TWOBIT";
    d.WdteMask = 0x0004;
    d.PwrteMask = 0x0008;
    d.PwrteInverted = true;
    d.CP0Mask = 0x3FF0;
    d.HasCP0 = true;
    d.ConfigAndMask = 0x3FFF;
    return d;
}

// OSC2 at bit 2, WDTE at bit 3, CP0 and CP1 at bits 4 and 5.
DeviceDescriptor threeBitDevice() {
    DeviceDescriptor d;
    d.Name = "THREEBIT";
    d.HasOsc2 = true;
    d.WdteMask = 0x0008;
    d.CP0Mask = 0x0010;
    d.HasCP0 = true;
    d.CP1Mask = 0x0020;
    d.HasCP1 = true;
    d.ConfigAndMask = 0x3FFF;
    return d;
}

// A 12-bit part: blank 0FFFh, the word cut to 12 bits.
DeviceDescriptor family4Device() {
    DeviceDescriptor d;
    d.Name = "TWELVE";
    d.Family = kFamilyEprom12;
    d.WdteMask = 0x0004;
    d.CP0Mask = 0x0008;
    d.HasCP0 = true;
    d.ConfigAndMask = 0x0FFF;
    return d;
}

DeviceDescriptor pic14000() {
    DeviceDescriptor d;
    d.Name = "PIC14000";
    d.DataProtectMask = 0x0080;
    d.HasDataProtect = true;
    d.ConfigAndMask = 0x3FFF;
    return d;
}

class ConfigEditorTest : public testing::DialogFixture {};

TEST_F(ConfigEditorTest, KeyScriptsComposeTheWord) {
    struct Case {
        const char* name;
        DeviceDescriptor (*device)();
        std::uint16_t blank;
        std::uint16_t start;
        const char* keys;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"unchanged round trip", twoBitDevice, 0x3FFF, 0x3FFF, "Enter", 0x3FFF},
        {"Power Up Timer clears bit 3", twoBitDevice, 0x3FFF, 0x3FFF, "Tab Down Space Enter",
         0x3FF7},
        {"Code Protect 0 clears 13..4", twoBitDevice, 0x3FFF, 0x3FFF, "Tab Tab Space Enter",
         0x000F},
        {"Watchdog off", twoBitDevice, 0x3FFF, 0x3FFF, "Tab Space Enter", 0x3FFB},
        {"LP by Space", twoBitDevice, 0x3FFF, 0x3FFF, "Space Enter", 0x3FFC},
        {"HS, arrows wrap", twoBitDevice, 0x3FFF, 0x3FFF, "Up Up Space Enter", 0x3FFE},
        {"Esc after changes", twoBitDevice, 0x3FFF, 0x3FFF, "Space Tab Space Escape", 0x3FFF},
        {"Enter on Cancel", twoBitDevice, 0x3FFF, 0x3FFF, "Space Tab Tab Tab Enter", 0x3FFF},
        {"Space on OK", twoBitDevice, 0x3FFF, 0x3FFF, "Tab Tab Tab Tab Space Enter", 0x3FFF},
        {"Cancel then OK", twoBitDevice, 0x3FFF, 0x3FFF, "Space Tab Tab Tab Tab Enter", 0x3FFC},
        {"IntRC+CLKOUT to LP drops CLKOUT", threeBitDevice, 0x3FFF, 0x3FFD, "Space Enter", 0x3FF8},
        {"IntRC+CLKOUT kept", threeBitDevice, 0x3FFF, 0x3FFD, "Enter", 0x3FFD},
        {"XT then CLKOUT", threeBitDevice, 0x3FFF, 0x3FFF,
         "Down Space Down Down Down Down Space Enter", 0x3FF9},
        {"LP then CLKOUT", threeBitDevice, 0x3FFF, 0x3FFF, "Space Up Space Enter", 0x3FF9},
        {"ExtRC", threeBitDevice, 0x3FFF, 0x3FF8, "Down Down Down Space Enter", 0x3FFE},
        {"CP1 and CP0 marked", threeBitDevice, 0x3FFF, 0x3FFF, "Tab Tab Space Down Space Enter",
         0x3FCF},
        {"12-bit LP", family4Device, 0x0FFF, 0x0FFF, "Space Enter", 0x0FFC},
        {"12-bit XT, CP", family4Device, 0x0FFF, 0x0FFF, "Down Space Tab Tab Space Enter", 0x0FF5},
        {"12-bit unchanged", family4Device, 0x0FFF, 0x0FFF, "Enter", 0x0FFF},
        {"PIC14000 HS", pic14000, 0x3FFF, 0x3FFF, "Space Enter", 0x3FFE},
        {"PIC14000 IntRC kept", pic14000, 0x3FFF, 0x3FFE, "Down Space Enter", 0x3FFF},
    };
    for (const Case& c : cases) {
        restart();
        gDevice = c.device();
        gImage.BlankValue = c.blank;
        gImage.ConfigWord = c.start;
        keys(c.keys);
        ConfigEditor();
        EXPECT_EQ(gImage.ConfigWord, c.expected) << c.name;
        EXPECT_EQ(recordingFrontEnd().redraws, std::vector<std::string>{"statusPanel"}) << c.name;
        EXPECT_TRUE(keyEventsEnabled()) << c.name;
    }
}

TEST_F(ConfigEditorTest, BoxesAtTheirPlacesMarkedFromTheWord) {
    gDevice = twoBitDevice();
    // Looked at while the dialog is still open: no key ends it before the script runs out.
    EXPECT_THROW(ConfigEditor(), KeyScriptExhausted);
    EXPECT_EQ(text(6, 37, 8), " Config ");
    EXPECT_EQ(text(8, 15, 10), "Oscillator");
    EXPECT_EQ(text(8, 31, 8), "Hardware");
    EXPECT_EQ(text(8, 52, 10), "Protection");
    const struct {
        int row, column;
        const char* caption;
        bool marked;
    } boxes[] = {
        {10, 16, "LP", false},
        {11, 16, "XT", false},
        {12, 16, "HS", false},
        {13, 16, "RC", true},
        {10, 27, "Watchdog Timer", true},
        {11, 27, "Power Up Timer", false},
        {10, 48, "Code Protect 0", false},
    };
    for (const auto& b : boxes) {
        EXPECT_EQ(text(b.row, b.column + 4, static_cast<int>(std::string(b.caption).size())),
                  b.caption);
        EXPECT_EQ(marked(b.row, b.column), b.marked) << b.caption;
    }
    EXPECT_EQ(text(12, 27, 20), std::string(20, ' '));  // no third hardware box
    EXPECT_EQ(text(18, 28, 10), "< Cancel >");
    EXPECT_EQ(text(18, 48, 6), "< OK >");
}

TEST(ConfigWordTest, ThreeBitMarksAndNoBoxForBits011) {
    const ConfigLayout layout = configLayout(threeBitDevice());
    ASSERT_EQ(layout.oscillatorCaptions.size(), 6u);
    const ConfigMarks m101 = marksFromWord(layout, 0x3FFD);
    EXPECT_EQ(m101.oscillator, (std::vector<bool>{false, false, false, false, true, true}));
    const ConfigMarks m011 = marksFromWord(layout, 0x3FFB);
    EXPECT_EQ(m011.oscillator, (std::vector<bool>(6, false)));
    // CP bits at 0 mark their boxes.
    EXPECT_EQ(marksFromWord(layout, 0x3FCF).protection, (std::vector<bool>{true, true}));
}

TEST(ConfigWordTest, CaptionsFollowTheDevice) {
    DeviceDescriptor d = twoBitDevice();
    d.CalibrationWord = 1;
    EXPECT_EQ(configLayout(d).oscillatorCaptions,
              (std::vector<std::string>{"LP", "XT", "IntRC", "ExtRC"}));
    EXPECT_EQ(configLayout(pic14000()).protection.at(0).caption, "Calib Mem Prot");
    d.DataProtectMask = 0x0100;
    d.HasDataProtect = true;
    d.NewMask = 0x0040;
    d.NewLabel = "BORV1";
    const ConfigLayout layout = configLayout(d);
    EXPECT_EQ(layout.protection.at(1).caption, "Data Protect");
    EXPECT_EQ(layout.hardware.at(2).caption, "BORV1");
}

}  // namespace
}  // namespace tolmak

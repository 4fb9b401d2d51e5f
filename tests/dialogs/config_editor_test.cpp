#include "fullscreen/config_editor.h"

#include "catalogue/config_word.h"
#include "catalogue/device_catalogue.h"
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

// A flash part described by fuse-set lines as the catalogue writes them (fuse set 1, and 2 for a
// second word when given).
DeviceDescriptor flashDevice(int family, const char* fuses, const char* fuses2 = nullptr) {
    std::vector<std::string> lines = {std::string("F 1 ") + fuses};
    if (fuses2) lines.push_back(std::string("F 2 ") + fuses2);
    lines.push_back("PICFLASH 2048 128 " + std::to_string(family) + " 1 18 0 0 0 0 1 - - 1060 " +
                    (fuses2 ? "2" : "0"));
    const Catalogue catalogue = parseCatalogue(lines);
    return describeDevice(catalogue.devices.at(0), catalogue, DeviceDescriptor{}).value();
}
// The PIC16F628A's layout: oscillator bits 4 and 1:0.
DeviceDescriptor flash628A() {
    return flashDevice(kFamilyFlash628A, "CP0 0 0 0 0 CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE");
}
// The PIC16F628's: code protection written twice.
DeviceDescriptor flash628() {
    return flashDevice(kFamilyFlash628, "CP1 CP0 CP1 CP0 0 CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE");
}
// The PIC12F675's: bandgap bits 13:12, oscillator bits 2:0.
DeviceDescriptor flash675() {
    return flashDevice(kFamilyFlash675, "BG BG 0 0 0 CPD CP0 BODEN MCLRE /PWRTE WDTE FOSC2");
}
// The PIC16F690's: brown-out mode in bits 9:8.
DeviceDescriptor flash690() {
    return flashDevice(kFamilyFlash683,
                       "0 0 FCMEN IESO BODEN BODEN CPD CP0 MCLRE /PWRTE WDTE FOSC2");
}
// The PIC16F88's: two-bit write protection, and IESO and FCMEN in the second word.
DeviceDescriptor flash88() {
    return flashDevice(kFamilyFlash88,
                       "CP0 /CCPMX /DEB WRT WRT CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE",
                       "0 0 0 0 0 0 0 0 0 0 0 0 IESO FCMEN");
}

class ConfigEditorTest : public testing::DialogFixture {};

// The flash parts' oscillator values (boxes LP XT HS EC ExtRC IntRC CLKOUT), a function of two
// bits stepped through its values, words no box shows kept, the bandgap bits kept, and the
// second word composed beside the first.
TEST_F(ConfigEditorTest, FlashPartsKeyScripts) {
    struct Case {
        const char* name;
        DeviceDescriptor (*device)();
        std::uint16_t start, start2;
        const char* keys;
        std::uint16_t expected, expected2;
    };
    const Case cases[] = {
        {"ExtRC+CLKOUT round trip", flash628A, 0x21FF, 0x3FFF, "Enter", 0x21FF, 0x3FFF},
        {"EC round trip", flash628A, 0x21EF, 0x3FFF, "Enter", 0x21EF, 0x3FFF},
        {"EC drops CLKOUT", flash628A, 0x21FF, 0x3FFF, "Down Down Down Space Enter", 0x21EF,
         0x3FFF},
        {"HS", flash628A, 0x21FF, 0x3FFF, "Down Down Space Enter", 0x21EE, 0x3FFF},
        {"IntRC keeps CLKOUT", flash628A, 0x21FF, 0x3FFF, "Down Down Down Down Down Space Enter",
         0x21FD, 0x3FFF},
        {"IntRC I/O gets CLKOUT", flash628A, 0x21F0, 0x3FFF, "Up Space Enter", 0x21F1, 0x3FFF},
        {"no CLKOUT beside LP", flash628A, 0x21EC, 0x3FFF, "Up Space Enter", 0x21EC, 0x3FFF},
        {"bits 2:0 EC", flash675, 0x31FB, 0x3FFF, "Enter", 0x31FB, 0x3FFF},
        {"bits 2:0 IntRC I/O", flash675, 0x31FF, 0x3FFF,
         "Down Down Down Down Down Space Down Space "
         "Enter",
         0x31FC, 0x3FFF},
        {"bandgap kept", flash675, 0x21FF, 0x3FFF, "Tab Space Enter", 0x21F7, 0x3FFF},
        {"brown-out 11 to 10", flash690, 0x0FFF, 0x3FFF, "Tab Down Down Space Enter", 0x0EFF,
         0x3FFF},
        {"brown-out round", flash690, 0x0FFF, 0x3FFF, "Tab Down Down Space Space Space Space Enter",
         0x0FFF, 0x3FFF},
        {"brown-out 01 kept", flash690, 0x0DFF, 0x3FFF, "Tab Space Enter", 0x0DF7, 0x3FFF},
        {"uneven CP kept", flash628, 0x2DFF, 0x3FFF, "Tab Space Enter", 0x2DFB, 0x3FFF},
        {"CP changed", flash628, 0x2DFF, 0x3FFF, "Tab Tab Space Enter", 0x3DFF, 0x3FFF},
        {"CP1 marked: upper 3/4", flash628, 0x3DFF, 0x3FFF, "Tab Tab Down Space Enter", 0x15FF,
         0x3FFF},
        {"write protection 10", flash88, 0x3FFF, 0x0003, "Tab Down Down Down Down Down Space Enter",
         0x3DFF, 0x0003},
        {"fail-safe clock off", flash88, 0x3FFF, 0x0003, "Tab Up Space Enter", 0x3FFF, 0x0002},
        {"second word cut to its bits", flash88, 0x3FFF, 0x3FFF, "Enter", 0x3FFF, 0x0003},
        {"Esc keeps both", flash88, 0x3FFF, 0x0003, "Tab Up Space Escape", 0x3FFF, 0x0003},
    };
    for (const Case& c : cases) {
        restart();
        gDevice = c.device();
        gImage.ConfigWord = c.start;
        gImage.ConfigWord2 = c.start2;
        keys(c.keys);
        ConfigEditor();
        EXPECT_EQ(gImage.ConfigWord, c.expected) << c.name;
        EXPECT_EQ(gImage.ConfigWord2, c.expected2) << c.name;
    }
}

TEST_F(ConfigEditorTest, FlashBoxesFitTheWindow) {
    gDevice = flash88();
    gImage.ConfigWord = 0x3BEF;  // EC, write protection 01
    gImage.ConfigWord2 = 0x0001;
    EXPECT_THROW(ConfigEditor(), KeyScriptExhausted);
    const struct {
        int row, column;
        const char* caption;
        bool marked;
    } boxes[] = {
        {13, 16, "EC", true},
        {15, 16, "IntRC", false},
        {17, 16, "CLKOUT", false},
        {15, 27, "Flash Write 01", false},
        {17, 27, "CCP1 on RB3", false},
        {10, 48, "Code Protect", false},
        {11, 48, "Data Protect", false},
        {13, 48, "Int/Ext Switch", false},
        {14, 48, "Fail-Safe Clock", true},
    };
    for (const auto& b : boxes) {
        EXPECT_EQ(text(b.row, b.column + 4, static_cast<int>(std::string(b.caption).size())),
                  b.caption);
        EXPECT_EQ(marked(b.row, b.column), b.marked) << b.caption;
    }
}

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

TEST(ConfigWordTest, EveryFlashOscillatorValueRoundTrips) {
    for (DeviceDescriptor (*device)() : {flash628A, flash675}) {
        const DeviceDescriptor d = device();
        const ConfigLayout layout = configLayout(d);
        ASSERT_EQ(layout.oscillator, OscillatorLayout::Flash);
        for (unsigned v = 0; v < 8; ++v) {
            const auto word = static_cast<std::uint16_t>((d.ConfigAndMask & ~(d.Fosc2Mask | 3)) |
                                                         (v & 3) | (v >= 4 ? d.Fosc2Mask : 0));
            const ConfigMarks marks = marksFromWord(layout, word);
            EXPECT_EQ(std::count(marks.oscillator.begin(), marks.oscillator.begin() + 6, true), 1)
                << v;
            EXPECT_EQ(composeConfigWord(layout, marks, 0x3FFF, d.ConfigAndMask), word) << v;
        }
    }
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

// A flash part with one code-protection function has it without a number; one with two keeps
// the numbers.
TEST(ConfigWordTest, AFlashPartsOnlyCodeProtectionHasNoNumber) {
    const struct {
        const char* name;
        DeviceDescriptor device;
        std::vector<std::string> captions;
    } cases[] = {
        {"PIC16F88", flash88(), {"Code Protect", "Data Protect"}},
        {"PIC12F675", flash675(), {"Code Protect", "Data Protect"}},
        {"PIC16F628", flash628(), {"Code Protect 0", "Code protect 1", "Data Protect"}},
        {"older part", twoBitDevice(), {"Code Protect 0"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> captions;
        for (const ConfigFunction& f : configLayout(c.device).protection)
            captions.push_back(f.caption);
        EXPECT_EQ(captions, c.captions) << c.name;
    }
}

}  // namespace
}  // namespace tolmak

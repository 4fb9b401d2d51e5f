#include <functional>

#include "catalogue/device_catalogue.h"
#include "fullscreen/main_menu.h"
#include "main_screen_fixture.h"

namespace tolmak::testing {
namespace {

struct PanelCase {
    const char* name;
    std::function<void()> device;  // changes the blank PIC16C84 without masks
    std::uint16_t configWord;
    int idType;
    std::array<std::uint16_t, 4> idWords;
    int lines;
    bool shadow;
    std::vector<std::string> rows;  // window rows 2, 3, ... in order
};

void fuseSet1() {
    gDevice.WdteMask = 0x4;
    gDevice.PwrteMask = 0x8;
    gDevice.CP0Mask = 0x10;
}

const PanelCase kCases[] = {
    {"blank fuse set 1: 3FFF + 1024 x 3FFF = 1003BFF",
     fuseSet1,
     0x3FFF,
     1,
     {},
     7,
     true,
     {"Osc:   RC", "WDT:   On ", "PWRT:  On", "CP:    Off", "ID:030B0F0F", "CkSum: 3BFF"}},
    {"code protected: words and start masked with 7F",
     fuseSet1,
     0x3FEF,
     1,
     {},
     7,
     true,
     {"Osc:   RC", "WDT:   On ", "PWRT:  On", "CP:    On", "ID:0F0C060F", "CkSum: FC6F"}},
    {"all eight optional fuses: no shadow, no ID and no checksum",
     [] {
         fuseSet1();
         gDevice.BodenMask = 0x40;
         gDevice.MclreMask = 0x20;
         gDevice.MpeenMask = 0x80;
         gDevice.NewMask = 0x100;
         gDevice.NewLabel = "LVP";
         gDevice.New1Mask = 0x200;
         gDevice.New1Label = "WRTENABLE";
         gDevice.DataProtectMask = 0x400;
         gDevice.HasDataProtect = true;
         gDevice.PwrteInverted = true;
         gDevice.CP1Mask = 0x2000;
     },
     0x3FFF,
     1,
     {},
     8,
     false,
     {"Osc:   RC", "WDT:   On ", "PWRT:  Off", "BOD:   On", "MCLRE: On", "MPEEN: On", "LVP:   On",
      "WRTENABOn", "DP:    Off", "CP:    Off"}},
    {"no watchdog bit: room for the ID but not for the checksum",
     [] {
         gDevice.PwrteMask = 0x8;
         gDevice.CP0Mask = 0x10;
     },
     0x3FF7,
     3,
     {1, 2, 3, 0x84},
     6,
     true,
     {"Osc:   RC", "WDT:   On ", "PWRT:  Off", "CP:    Off", "ID:01020304"}},
    {"three oscillator bits 011",
     [] { gDevice.HasOsc2 = true; },
     0x3FFB,
     3,
     {1, 2, 3, 4},
     5,
     true,
     {"Osc:   Invalid", "WDT:   On ", "CP:    Off", "ID:01020304"}},
    {"12-bit part with calibration word: IntRC, one digit per ID word",
     [] {
         gDevice.Family = kFamilyEprom12;
         gDevice.FuseSet = 3;
         gDevice.ProgramSize = 512;
         gDevice.CalibrationWord = 1;
         gDevice.WdteMask = 0x4;
         gDevice.CP0Mask = 0x8;
         gImage.BlankValue = 0xFFF;
         FillBlank();
     },
     0xFFA,
     3,
     {0x3FF1, 2, 3, 0x3F},
     6,
     true,
     {"Osc:   IntRC", "WDT:   Off", "CP:    Off", "ID:    123F", "CkSum: 0DFA"}},
    {"CP0 and CP1 both programmed",
     [] {
         gDevice.CP0Mask = 0x10;
         gDevice.CP1Mask = 0x20;
     },
     0x3FCF,
     3,
     {1, 2, 3, 4},
     5,
     true,
     {"Osc:   RC", "WDT:   On ", "CP:    All", "ID:01020304"}},
    {"CP1 programmed alone on a part above 1024 words",
     [] {
         gDevice.CP0Mask = 0x10;
         gDevice.CP1Mask = 0x20;
         gDevice.ProgramSize = 2048;
     },
     0x3FDC,
     3,
     {1, 2, 3, 4},
     5,
     true,
     {"Osc:   LP", "WDT:   On ", "CP:Upper 3/4", "ID:01020304"}},
    {"PIC14000: its own oscillator and CPC",
     [] {
         gDevice.Name = "PIC14000";
         gDevice.DataProtectMask = 0x80;
         gDevice.HasDataProtect = true;
     },
     0x3FFE,
     3,
     {1, 2, 3, 4},
     6,
     true,
     {"Osc:   HS", "WDT:   On ", "CPC:   Off", "CP:    Off", "ID:01020304"}},
};

class StatusPanelTest : public MainScreenTest {
  protected:
    // The panel as drawn: one text a row from the window's second row (screen row 4) down, at
    // screen column 66 (64 in the wide panel), cut at the frame, as far as the function keys
    // (row 12) leave it.
    void expectDrawnFromWindowRow2(const StatusPanelText& panel) {
        StatusPanel();
        constexpr int kFirstScreenRow = 4, kFunctionKeysRow = 12;
        const int column = panel.wide ? 64 : 66;
        const std::size_t inside = panel.wide ? 16 : 12;
        for (std::size_t i = 0; i < panel.texts.size(); ++i) {
            const int row = kFirstScreenRow + static_cast<int>(i);
            if (row >= kFunctionKeysRow) break;
            const std::string shown = panel.texts[i].substr(0, inside);
            EXPECT_EQ(text(row, column, static_cast<int>(shown.size())), shown) << "row " << row;
        }
    }
};

TEST_F(StatusPanelTest, PanelLinesByDeviceConfigurationWordAndImage) {
    for (const PanelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        gDevice = DeviceDescriptor{};
        gImage.BlankValue = 0x3FFF;
        ClearBuffer();
        c.device();
        gImage.ConfigWord = c.configWord;
        gSettings.IDType = static_cast<std::int16_t>(c.idType);
        gImage.IdWords = c.idWords;
        UpdateIdWords();
        const StatusPanelText panel = statusPanelText(gDevice, gImage, Checksum);
        EXPECT_EQ(panel.lines, c.lines);
        EXPECT_EQ(text::statusPanelPlace(panel).shadow, c.shadow);
        EXPECT_EQ(panel.texts, c.rows);
        expectDrawnFromWindowRow2(panel);
    }
}

// A flash part as the catalogue describes it by its fuse sets (numbers from 17: the checksum adds
// the program words alone).
DeviceDescriptor flashPart(int family, const char* fuses, const char* fuses2 = nullptr) {
    std::vector<std::string> lines = {std::string("F 17 ") + fuses};
    if (fuses2) lines.push_back(std::string("F 18 ") + fuses2);
    lines.push_back("PICFLASH 1024 128 " + std::to_string(family) + " 17 18 0 0 0 0 1 - - 1060 " +
                    (fuses2 ? "18" : "0"));
    const Catalogue catalogue = parseCatalogue(lines);
    return describeDevice(catalogue.devices.at(0), catalogue, DeviceDescriptor{}).value();
}

TEST_F(StatusPanelTest, FlashPartsTwoFunctionsARowSecondWordAndCalibration) {
    const DeviceDescriptor f628A =
        flashPart(kFamilyFlash628A, "CP0 0 0 0 0 CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE");
    const DeviceDescriptor f628 =
        flashPart(kFamilyFlash628, "CP1 CP0 CP1 CP0 0 CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE");
    const DeviceDescriptor f88 =
        flashPart(kFamilyFlash88, "CP0 /CCPMX /DEB WRT WRT CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE",
                  "0 0 0 0 0 0 0 0 0 0 0 0 IESO FCMEN");
    const DeviceDescriptor f675 =
        flashPart(kFamilyFlash675, "BG BG 0 0 0 CPD CP0 BODEN MCLRE /PWRTE WDTE FOSC2");
    const DeviceDescriptor f690 =
        flashPart(kFamilyFlash683, "0 0 FCMEN IESO BODEN BODEN CPD CP0 MCLRE /PWRTE WDTE FOSC2");
    const DeviceDescriptor f877A =
        flashPart(kFamilyFlash877A, "CP0 0 /DEB WRT WRT CPD LVP BODEN 0 0 /PWRTE WDTE");
    PartCalibration notRead;
    PartCalibration read675{true, 0x3470, 0x2000, 0x3FFF, false};
    PartCalibration lost675{true, 0x3FFF, 0x1000, 0x3FFF, true};
    PartCalibration hidden675{true, 0x0000, 0x1000, 0x3FFF, false, true};
    PartCalibration read690{true, 0x3FFF, 0, 0x2B5C, false};
    const struct {
        const char* name;
        const DeviceDescriptor& device;
        std::uint16_t word, word2;
        const PartCalibration& calibration;
        std::vector<std::string> rows;
    } cases[] = {
        {"blank: ExtRC with clock out, ID and checksum",
         f628A,
         0x3FFF,
         0x3FFF,
         notRead,
         {"Osc:  ExtRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "LVP On  DP  Off", "CP  Off",
          "ID:01020304", "CkSum: FC00"}},
        {"EC, everything on",
         f628A,
         0x1E03,
         0x3FFF,
         notRead,
         {"Osc:  EC", "WDT Off PWR On", "BOD Off MCL Off", "LVP Off DP  On", "CP  On",
          "ID:01020304", "CkSum: FC00"}},
        {"two-bit protection 3/4",
         f628,
         0x15FF,
         0x3FFF,
         notRead,
         {"Osc:  ExtRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "LVP On  DP  Off", "CP  3/4",
          "ID:01020304", "CkSum: FC00"}},
        {"two-bit protection 1/2",
         f628,
         0x29FF,
         0x3FFF,
         notRead,
         {"Osc:  ExtRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "LVP On  DP  Off", "CP  1/2",
          "ID:01020304", "CkSum: FC00"}},
        {"second word, write protection 01: no room for ID and checksum",
         f88,
         0x0BEC,
         0x0001,
         notRead,
         {"Osc:  LP", "WDT On  PWR Off", "BOD On  MCL On", "LVP On  WRT 01", "DEB Off IES Off",
          "FCM On  CCP RB3", "DP  Off CP  On"}},
        {"blank: CCP1 on its own pin, RB0",
         f88,
         0x3FFF,
         0x3FFF,
         notRead,
         {"Osc:  ExtRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "LVP On  WRT 11",
          "DEB Off IES On", "FCM On  CCP RB0", "DP  Off CP  Off"}},
        {"bandgap and oscillator word",
         f675,
         0x31FC,
         0x3FFF,
         read675,
         {"Osc:  IntRC", "WDT On  PWR Off", "BOD On  MCL On", "DP  Off CP  Off", "OSC 3470 BG 10",
          "ID:01020304", "CkSum: FC00"}},
        {"oscillator word lost",
         f675,
         0x31FD,
         0x3FFF,
         lost675,
         {"Osc:  IntRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "DP  Off CP  Off",
          "OSC lost BG 01", "ID:01020304", "CkSum: FC00"}},
        {"oscillator word hidden by code protection",
         f675,
         0x31FD,
         0x3FFF,
         hidden675,
         {"Osc:  IntRC CLK", "WDT On  PWR Off", "BOD On  MCL On", "DP  Off CP  Off",
          "OSC hid. BG 01", "ID:01020304", "CkSum: FC00"}},
        {"calibration not read yet",
         f675,
         0x31FB,
         0x3FFF,
         notRead,
         {"Osc:  EC", "WDT On  PWR Off", "BOD On  MCL On", "DP  Off CP  Off", "Cal: not read",
          "ID:01020304", "CkSum: FC00"}},
        {"brown-out 10, calibration word",
         f690,
         0x0EFF,
         0x3FFF,
         read690,
         {"Osc:  ExtRC CLK", "WDT On  PWR Off", "BOD 10  MCL On", "IES On  FCM On",
          "DP  Off CP  Off", "Cal2008 2B5C", "ID:01020304"}},
        {"two oscillator bits",
         f877A,
         0x2FCE,
         0x3FFF,
         notRead,
         {"Osc:  HS", "WDT On  PWR Off", "BOD On  LVP On", "WRT 11  DEB Off", "DP  Off CP  Off",
          "ID:01020304", "CkSum: FC00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gDevice = c.device;
        gImage.BlankValue = 0x3FFF;
        ClearBuffer();
        gImage.ConfigWord = c.word;
        gImage.ConfigWord2 = c.word2;
        gSettings.IDType = 3;
        gImage.IdWords = {1, 2, 3, 4};
        UpdateIdWords();
        const StatusPanelText panel = statusPanelText(gDevice, gImage, Checksum, c.calibration);
        EXPECT_EQ(panel.lines, 8);
        EXPECT_FALSE(text::statusPanelPlace(panel).shadow);
        for (const std::string& line : panel.texts) EXPECT_LE(line.size(), 16u) << line;
        EXPECT_EQ(panel.texts, c.rows);
        const PartCalibration kept = gCalibration;
        gCalibration = c.calibration;
        expectDrawnFromWindowRow2(panel);
        gCalibration = kept;
    }
}

TEST_F(StatusPanelTest, FlashPanelIsWiderAndLeavesTheFunctionKeysAndTheViewsShadow) {
    const int desk = attr(5, 63);
    const int viewShadowColumn = ch(5, 62);
    gDevice = flashPart(kFamilyFlash628A, "CP0 0 0 0 0 CPD LVP BODEN MCLRE FOSC2 /PWRTE WDTE");
    StatusPanel();
    EXPECT_EQ(text(3, 63, 18), "\xDA\xC4\xC4\xC4\xC4\xC4 Fuses \xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text(4, 64, 16), "Osc:  ExtRC CLK ");
    EXPECT_EQ(ch(11, 63), 0xC0);
    EXPECT_EQ(ch(11, 80), 0xD9);
    EXPECT_EQ(ch(5, 62), viewShadowColumn);
    EXPECT_EQ(text(13, 66, 11), "F1 OpenProg");
    // Back to a part of the old families: the narrow panel, and nothing left of the wide one.
    gDevice = DeviceDescriptor{};
    fuseSet1();
    StatusPanel();
    EXPECT_EQ(ch(5, 63), ' ');
    EXPECT_EQ(attr(5, 63), desk);
    EXPECT_EQ(text(4, 66, 9), "Osc:   RC");
}

TEST_F(StatusPanelTest, TwelveBitIdWordsAreShownAndCutToTheirLowNibble) {
    gDevice.Family = kFamilyEprom12;
    gSettings.IDType = 3;
    gImage.IdWords = {0x3FF1, 0x12, 3, 0x3F};
    // Reading the text leaves the image as it is; the cut comes with a change of the image.
    EXPECT_EQ(IdText(), "123F");
    EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{0x3FF1, 0x12, 3, 0x3F}));
    UpdateIdWords();
    EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{1, 2, 3, 0xF}));
    EXPECT_EQ(IdText(), "123F");
}

TEST_F(StatusPanelTest, LoadedIdWordsHoldUntilTheImageChangesAndRedrawsChangeNothing) {
    fuseSet1();
    gImage.IdWords = {1, 2, 3, 4};
    gImage.IdWordsLoaded = true;
    UpdateIdWords();  // the change that loaded them
    for (int drawing = 0; drawing < 2; ++drawing) {
        StatusPanel();
        EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(text(8, 66, 11), "ID:01020304");
    }
    EXPECT_FALSE(gImage.IdWordsLoaded);
    UpdateIdWords();  // the next change: the checksum's digits
    StatusPanel();
    EXPECT_EQ(Checksum, 0x1003BFFu);
    EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{3, 0xB, 0xF, 0xF}));
    EXPECT_EQ(text(8, 66, 11), "ID:030B0F0F");
    EXPECT_EQ(text(9, 66, 11), "CkSum: 3BFF");
}

TEST(StatusPanelIds, SetIdsFromChecksumTakesTheFourNibbles) {
    SetIdsFromChecksum(0x1234ABCD);
    EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{0xA, 0xB, 0xC, 0xD}));
}

TEST_F(StatusPanelTest, WindowHeightShadowAndTheFunctionKeysBelow) {
    fuseSet1();
    const int desk = attr(11, 79);
    StatusPanel();
    // Seven lines: rows 3 to 10, with a shadow.
    EXPECT_EQ(text(3, 64, 15), "\xDA\xC4\xC4\xC4 Fuses \xC4\xC4\xC4\xBF");
    EXPECT_EQ(ch(10, 64), 0xC0);
    EXPECT_EQ(attr(11, 70), ColourAttribute(kDarkGrey, kBlack));
    // The taller panel of eight lines has no shadow; it reaches row 11, and closing the old
    // window left nothing of it behind.
    gDevice.BodenMask = 0x40;
    gDevice.MclreMask = 0x20;
    gDevice.MpeenMask = 0x80;
    StatusPanel();
    EXPECT_EQ(ch(11, 64), 0xC0);
    EXPECT_EQ(attr(11, 79), desk);
    EXPECT_EQ(attr(13, 79), ColourAttribute(kDarkGrey, kBlack));  // the function keys' shadow
    EXPECT_EQ(text(13, 66, 11), "F1 OpenProg");
    EXPECT_EQ(text(22, 65, 12), "F10 Exit    ");
}

TEST_F(StatusPanelTest, EraseIsGreyedForFamiliesOtherThanOne) {
    const struct {
        int family;
        int colour;
    } cases[] = {
        {kFamilyEeprom14, kBlack}, {kFamilyEprom14, kDarkGrey}, {kFamilyEprom12, kDarkGrey}};
    for (const auto& c : cases) {
        gDevice.Family = static_cast<std::int16_t>(c.family);
        StatusPanel();
        EXPECT_EQ(text(21, 66, 8), "F9 Erase");
        EXPECT_EQ(attr(21, 69), ColourAttribute(c.colour, kLightGrey)) << c.family;
        EXPECT_EQ(attr(20, 69), ColourAttribute(kBlack, kLightGrey)) << c.family;
        EXPECT_EQ(attr(21, 66), ColourAttribute(kRed, kLightGrey)) << c.family;
    }
}

}  // namespace
}  // namespace tolmak::testing

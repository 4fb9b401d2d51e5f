#include "fullscreen/calibration_settings.h"

#include "operations/command_options.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class CalibrationSettingsTest : public testing::DialogFixture {};

TEST_F(CalibrationSettingsTest, OkStoresAWordOrAByteAndRefusesTheRest) {
    const struct {
        std::uint16_t before;
        const char* keys;
        std::uint16_t after;
        bool refused;  // an Error box said why nothing changed
    } cases[] = {
        {0, "=3470 Enter", 0x3470, false},
        {0, "=70 Enter", 0x3470, false},
        {0, "=0x3490 Enter", 0x3490, false},
        {0x3470, "BSpace BSpace BSpace BSpace Enter", 0, false},  // emptied: none
        {0x3470, "BSpace =1 Enter", 0x3471, false},
        {0x3470, "BSpace =1 Escape", 0x3470, false},
        {0x3470, "BSpace =1 Tab Enter", 0x3470, false},  // Enter on Cancel
        {0x3470, "BSpace =1 Tab Tab Enter", 0x3471, false},
        {0x3470, "BSpace BSpace BSpace BSpace =3570 Enter", 0x3470, true},
        {0, "=347 Enter", 0, true},
    };
    for (const auto& c : cases) {
        restart();
        gSettings.OscCal = c.before;
        keys(c.keys);
        CalibrationSettingsDialog();
        EXPECT_EQ(gSettings.OscCal, c.after) << c.keys;
        const bool errorShown =
            !shownMessages().empty() && shownMessages().back().kind == kBoxError;
        EXPECT_EQ(errorShown, c.refused) << c.keys;
        EXPECT_TRUE(keyEventsEnabled()) << c.keys;
    }
}

// The bandgap bits, after the buttons in the Tab order: kept for the session, not in the
// settings file.
TEST_F(CalibrationSettingsTest, TheBandgapFieldTakesADigitZeroToThree) {
    const struct {
        std::optional<std::uint16_t> before;
        const char* keys;
        std::optional<std::uint16_t> after;
        bool refused;
    } cases[] = {
        {{}, "Tab Tab Tab =2 Enter", 2, false},     {{}, "Tab Tab Tab =0 Enter", 0, false},
        {1, "Tab Tab Tab BSpace Enter", {}, false}, {1, "Tab Tab Tab BSpace =3 Escape", 1, false},
        {{}, "Tab Tab Tab =4 Enter", {}, true},     {2, "Tab Tab Tab BSpace =x Enter", 2, true},
    };
    for (const auto& c : cases) {
        restart();
        gSettings.OscCal = 0;
        gCommandOptions.BandgapBits = c.before;
        keys(c.keys);
        CalibrationSettingsDialog();
        EXPECT_EQ(gCommandOptions.BandgapBits, c.after) << c.keys;
        EXPECT_EQ(gSettings.OscCal, 0) << c.keys;
        const bool errorShown =
            !shownMessages().empty() && shownMessages().back().kind == kBoxError;
        EXPECT_EQ(errorShown, c.refused) << c.keys;
    }
    gCommandOptions = CommandOptions{};
}

// Window 7 from column 19, row 8: window row r, column c is screen row 7 + r, column 18 + c.
TEST_F(CalibrationSettingsTest, TheFieldShowsTheWordKept) {
    gSettings.OscCal = 0x34A0;
    gCommandOptions.BandgapBits = 2;
    EXPECT_THROW(CalibrationSettingsDialog(), KeyScriptExhausted);
    gCommandOptions = CommandOptions{};
    EXPECT_EQ(text(8, 35, 13), " Calibration ");
    EXPECT_EQ(text(14, 32, 12), "OSCCAL: 34A0");
    EXPECT_EQ(text(15, 31, 10), "Bandgap: 2");
    EXPECT_EQ(text(16, 28, 10), "< Cancel >");
    EXPECT_EQ(text(16, 44, 6), "< OK >");
}

}  // namespace
}  // namespace tolmak

// The hardware setup with a programmer on GPIO lines: the pin map's field under the wiring, read
// back with the pin-map parser when the dialog is accepted. No GPIO chip here, so the port is
// named but not open; what the dialog shows and stores does not depend on that.
#include <cstdlib>
#include <string>

#include "fullscreen/hardware_setup.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell_core/gpio_pins.h"
#include "shell_core/printer_ports.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

// From the first OutData box past every column of the wiring to the pin map's field.
const std::string kToPins = "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab ";

class HardwarePinsTest : public testing::DialogFixture {
  protected:
    void TearDown() override {
        unsetenv("TOLMAK_LPT1");
        setUpPrinterPorts();  // LPT1 as the machine gives it, for whatever runs next
        releasePrinterPorts();
        clearExitHooks();
        testing::DialogFixture::TearDown();
    }
    // The settings' pin map as given, then LPT1 named as a GPIO chip.
    void gpioPort(const std::string& pins) {
        restart();
        gSettings.GpioPins = pins;
        setenv("TOLMAK_LPT1", "gpio:/dev/gpiochip0", 1);
        clearExitHooks();
        setUpPrinterPorts();
        gHardware.LptPort = 1;
    }
};

TEST_F(HardwarePinsTest, KeyScriptsEditThePinMap) {
    struct Case {
        const char* name;
        const char* start;
        std::string keys;
        const char* stored;
        const char* refusal;  // the reason the first OK was refused with, "" for none
    };
    const Case cases[] = {
        {"OK keeps the map", kDefaultGpioPins, "Enter", kDefaultGpioPins, ""},
        {"a new map", kDefaultGpioPins, kToPins + "C-End =vdd=5,vpp=6,pgc=7,pgd=8 Enter",
         "vdd=5,vpp=6,pgc=7,pgd=8", ""},
        {"names in capitals, an active-low line", kDefaultGpioPins,
         kToPins + "C-End =PGC=2,VPP=3:LOW,PGD=4 Enter", "vpp=3:low,pgc=2,pgd=4", ""},
        {"Escape after an edit", kDefaultGpioPins, kToPins + "C-End =vpp=1 Escape",
         kDefaultGpioPins, ""},
        {"Enter on Cancel after an edit", kDefaultGpioPins, kToPins + "C-End =vpp=1 Tab Enter",
         kDefaultGpioPins, ""},
        // Refused: the dialog stays open on the field, and the map is mended there.
        {"vpp left out", kDefaultGpioPins, kToPins + "C-End =vdd=5,pgc=7,pgd=8 Enter =,vpp=6 Enter",
         "vdd=5,vpp=6,pgc=7,pgd=8", "vpp is not given"},
        {"two lines on one offset", kDefaultGpioPins,
         kToPins + "C-End =vpp=6,pgc=6,pgd=8 Enter Home DC DC DC DC DC =vpp=9 Enter",
         "vpp=9,pgc=6,pgd=8", "vpp and pgc share line 6"},
        {"a name no line has", kDefaultGpioPins,
         kToPins + "C-End =vpp=6,clk=7,pgd=8 Enter C-End =vpp=6,pgc=7,pgd=8 Enter",
         "vpp=6,pgc=7,pgd=8", "\"clk=7\" names no line (vdd, vpp, vpp1, pgc, pgd, pgdin, pgm)"},
        // A map from the settings file that cannot be read is refused even when OK is pressed
        // away from the field, which then takes the focus.
        {"a bad map from the file", "pgc=1,pgd=2", "Enter C-End =vpp=3,pgc=1,pgd=2 Enter",
         "vpp=3,pgc=1,pgd=2", "vpp is not given"},
        {"Speed test with a bad map", "pgc=1,pgd=2",
         "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab "
         "Tab Tab Tab Tab Tab Space C-End =vpp=3,pgc=1,pgd=2 Enter",
         "vpp=3,pgc=1,pgd=2", "vpp is not given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpioPort(c.start);
        keys(c.keys);
        HardwareSetupDialog();
        EXPECT_EQ(gSettings.GpioPins, c.stored);
        const bool refused = !shownMessages().empty() && shownMessages().front().kind == kBoxError;
        EXPECT_EQ(refused, *c.refusal != '\0');
        if (refused) {
            EXPECT_EQ(shownMessages().front().line1, "The pin map cannot be read:");
            EXPECT_EQ(shownMessages().front().line2, c.refusal);
        }
        EXPECT_TRUE(keyEventsEnabled());
    }
}

TEST_F(HardwarePinsTest, TheFieldAndTheBackendAreShownForAGpioPort) {
    gpioPort("vpp=27:low,pgc=22,pgd=23");
    EXPECT_THROW(HardwareSetupDialog(), KeyScriptExhausted);
    // Window 7 from column 5, row 5: window row r, column c is screen row 4 + r, column 4 + c.
    EXPECT_EQ(text(6, 10, 36), "LPT1: gpio:/dev/gpiochip0 (not open)");
    EXPECT_EQ(text(19, 10, 31), "Pins: vpp=27:low,pgc=22,pgd=23 ");
    // The wiring's own texts stay where they are.
    EXPECT_EQ(text(7, 10, 58), "OutData   Clock     Vdd       Vpp       Vpp1       Data In");
    EXPECT_TRUE(marked(9, 10));

    // A port of another kind has no pin map to show.
    restart();
    unsetenv("TOLMAK_LPT1");
    setenv("TOLMAK_LPT1", "sim", 1);
    setUpPrinterPorts();
    gHardware.LptPort = 1;
    EXPECT_THROW(HardwareSetupDialog(), KeyScriptExhausted);
    EXPECT_EQ(text(6, 10, 16), "LPT1: simulated ");
    EXPECT_EQ(text(19, 10, 5), "     ");
}

// OK with a mended map asks for the lines again under it: the port's problem is no longer the
// map's but the chip's own.
TEST_F(HardwarePinsTest, AMendedMapReopensThePort) {
    gpioPort("pgc=1,pgd=2");
    EXPECT_EQ(printerPortProblem(1), "GpioPins: vpp is not given");
    keys(kToPins + "C-End =vpp=3,pgc=1,pgd=2 Enter");
    HardwareSetupDialog();
    EXPECT_EQ(printerPortProblem(1).rfind("/dev/gpiochip0", 0), 0u) << printerPortProblem(1);
    ASSERT_EQ(printerPortProblems().size(), 1u);
    EXPECT_EQ(printerPortProblems()[0], "LPT1: " + printerPortProblem(1));
}

}  // namespace
}  // namespace tolmak

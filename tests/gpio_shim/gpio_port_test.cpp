// The GPIO backend and libgpiod against the GPIO shim (preloaded by CTest), which answers
// /dev/gpiochip0 as the kernel would, with the simulated programmer board wired to the default pin
// map behind it. Real time throughout, as the program keeps with a real programmer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell_core/gpio_programmer_port.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

constexpr const char* kChip = "/dev/gpiochip0";

class GpioThroughTheShim : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("LD_PRELOAD") == nullptr) GTEST_SKIP() << "the GPIO shim is not preloaded";
        setActiveClock(nullptr);
        setStartupDefaults();
        clearExitHooks();
        shownMessages().clear();
        setenv("TOLMAK_LPT1", (std::string("gpio:") + kChip).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TOLMAK_LPT1");
        unsetenv("TOLMAK_TEST_GPIO_BUSY");
        releasePrinterPorts();
        clearExitHooks();
    }
};

TEST_F(GpioThroughTheShim, TheProgrammerIsFoundAndAWordGoesIntoThePartAndBack) {
    setUpPrinterPorts();
    ASSERT_NE(printerPortAt(1), nullptr) << printerPortProblem(1);
    EXPECT_FALSE(programmerIsSimulated());
    gDevice.Name = "PIC16F84A";
    gHardware.ProgDelay = CalibrateDelay();
    InitPort();
    ASSERT_TRUE(CheckHardware());
    // Alternate bits, so that a data line stuck or read inverted shows; one word, as a second
    // written over it without an erase would only clear bits.
    for (const std::uint16_t word : {0x2AD5}) {
        PowerUp();
        SendCommand(kCmdLoadProgramData);
        LoadWord(word);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(11);
        PowerDown();
        PowerUp();
        SendCommand(kCmdReadProgramData);
        EXPECT_EQ(ReadWord(), word);
        PowerDown();
    }
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(GpioThroughTheShim, ALineAnotherProgramHoldsIsNamedUnderBadLptPortAddres) {
    struct Case {
        const char* busy;
        const char* cause;
    };
    const Case cases[] = {
        {"27", "/dev/gpiochip0 line 27 is in use by another program"},  // vpp, asked for second
        {"24", "/dev/gpiochip0 line 24 is in use by another program"},  // pgdin, the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        setenv("TOLMAK_TEST_GPIO_BUSY", c.busy, 1);
        setUpPrinterPorts();
        EXPECT_EQ(printerPortAt(1), nullptr);
        ASSERT_EQ(printerPortProblems().size(), 1u);
        EXPECT_EQ(printerPortProblems()[0], std::string("LPT1: ") + c.cause);
        const auto box = InitPort();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->line2, "Bad LPT Port Addres");
        EXPECT_EQ(box->line3, c.cause);
    }
    // The lines already had before the refusal were given back: with the other program gone,
    // the port opens.
    unsetenv("TOLMAK_TEST_GPIO_BUSY");
    setUpPrinterPorts();
    EXPECT_NE(printerPortAt(1), nullptr) << printerPortProblem(1);
}

TEST_F(GpioThroughTheShim, APinMapThatCannotBeReadNamesItsFault) {
    gSettings.GpioPins = "vdd=17,pgc=22,pgd=23";
    setUpPrinterPorts();
    EXPECT_EQ(printerPortAt(1), nullptr);
    EXPECT_EQ(printerPortProblem(1), "GpioPins: vpp is not given");
}

TEST_F(GpioThroughTheShim, TheLinesAreHadOnceUntilThePortIsReleased) {
    std::string error;
    auto port = openGpioProgrammerPort(kChip, defaultGpioPinMap(), error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(openGpioProgrammerPort(kChip, defaultGpioPinMap(), error), nullptr);
    EXPECT_EQ(error, "/dev/gpiochip0 line 17 is in use by another program");
    port.reset();
    error.clear();
    EXPECT_NE(openGpioProgrammerPort(kChip, defaultGpioPinMap(), error), nullptr) << error;
}

}  // namespace
}  // namespace tolmak

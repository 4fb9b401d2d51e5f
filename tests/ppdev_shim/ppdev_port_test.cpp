// The ppdev backend against the ppdev shim (preloaded by CTest), which answers /dev/parport0 as
// the parport driver would, with the simulated programmer board behind it. Real time throughout:
// the shim's board keeps the monotonic clock, as the program does with a real port.
#include "platform/ppdev_port.h"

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
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"

namespace tolmak {
namespace {

constexpr const char* kNode = "/dev/parport0";

class PpdevThroughTheShim : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("LD_PRELOAD") == nullptr) GTEST_SKIP() << "the ppdev shim is not preloaded";
        setActiveClock(nullptr);
        setStartupDefaults();
        clearExitHooks();
        shownMessages().clear();
        setenv("TOLMAK_LPT1", kNode, 1);
    }
    void TearDown() override {
        unsetenv("TOLMAK_LPT1");
        unsetenv("TOLMAK_TEST_PPDEV_CLAIM");
        releasePrinterPorts();
        clearExitHooks();
    }
};

TEST_F(PpdevThroughTheShim, AClaimRefusedSaysWhyUnderBadLptPortAddres) {
    struct Case {
        const char* answer;  // how the driver refuses the claim
        const char* cause;
    };
    const Case cases[] = {
        {"EBUSY", "/dev/parport0 is in use by another program"},
        {"ENXIO", "/dev/parport0 is in use by another program"},
        // ENXIO with no port behind the node at all is not another program's doing.
        {"NOPORT", "/dev/parport0: No such device or address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        setenv("TOLMAK_TEST_PPDEV_CLAIM", c.answer, 1);
        shownMessages().clear();
        setUpPrinterPorts();
        EXPECT_EQ(printerPortAt(1), nullptr);
        ASSERT_EQ(printerPortProblems().size(), 1u);
        EXPECT_EQ(printerPortProblems()[0], std::string("LPT1: ") + c.cause);
        const auto box = InitPort();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->line2, "Bad LPT Port Addres");
        EXPECT_EQ(box->line3, c.cause);
        EXPECT_TRUE(shownMessages().empty()) << "its caller shows the box";
    }
}

TEST_F(PpdevThroughTheShim, TheClaimKeepsOthersOffUntilThePortIsReleased) {
    std::string error;
    auto first = openPpdevPort(kNode, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(openPpdevPort(kNode, error), nullptr);
    EXPECT_EQ(error, "/dev/parport0 is in use by another program");
    first.reset();
    error.clear();
    EXPECT_NE(openPpdevPort(kNode, error), nullptr) << error;
}

TEST_F(PpdevThroughTheShim, TheProgrammerIsFoundAndAWordGoesIntoThePartAndBack) {
    setUpPrinterPorts();
    ASSERT_NE(printerPortAt(1), nullptr);
    EXPECT_FALSE(programmerIsSimulated());
    gDevice.Name = "PIC16F84A";
    gHardware.ProgDelay = CalibrateDelay();
    InitPort();
    ASSERT_TRUE(CheckHardware());
    for (const std::uint16_t word : {0x1234, 0x0ABC}) {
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

}  // namespace
}  // namespace tolmak

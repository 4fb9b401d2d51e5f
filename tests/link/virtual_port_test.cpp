// "virtual" among a simulated port's options: that port runs on the virtual clock, and only while
// the hardware profile names it; the simulator's own options are passed on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"

namespace tolmak {
namespace {

TEST(VirtualOption, IsTakenFromAmongTheSimulatorsOptions) {
    struct Case {
        const char* value;
        bool valid, virtualClock;
        const char* device;
        const char* simOptions;
    };
    const Case cases[] = {
        {"sim,virtual", true, true, "", ""},
        {"sim:PIC16F84A,virtual,weak=10", true, true, "PIC16F84A", "weak=10"},
        {"sim,flip=3,virtual,slow", true, true, "", "flip=3,slow"},
        {"sim,slow", true, false, "", "slow"},
        {"sim,virtual,", true, true, "", ""},
        {"sim,virtuals", false, false, "", ""},
        {"sim,virtual=1", false, false, "", ""},
        {"/dev/parport0,virtual", false, false, "", ""},
    };
    for (const Case& c : cases) {
        const auto choice = parsePortChoice(c.value);
        ASSERT_EQ(choice.has_value(), c.valid) << c.value;
        if (!choice) continue;
        EXPECT_EQ(choice->kind, PortChoice::Kind::Simulated) << c.value;
        EXPECT_EQ(choice->virtualClock, c.virtualClock) << c.value;
        EXPECT_EQ(choice->device, c.device) << c.value;
        EXPECT_EQ(choice->simOptions, c.simOptions) << c.value;
    }
}

class VirtualPort : public ::testing::Test {
  protected:
    void SetUp() override {
        setActiveClock(nullptr);
        setStartupDefaults();
        clearExitHooks();
        shownMessages().clear();
    }
    void TearDown() override {
        for (const char* v : {"TOLMAK_LPT1", "TOLMAK_LPT2", "TOLMAK_LPT3"}) unsetenv(v);
        releasePrinterPorts();
        clearExitHooks();
        setActiveClock(nullptr);
    }
};

TEST_F(VirtualPort, TheClockIsVirtualOnlyWhileTheProfileNamesThatPort) {
    setenv("TOLMAK_LPT1", "sim:PIC16F84A,virtual", 1);
    setenv("TOLMAK_LPT2", "sim:PIC16F84A", 1);
    setUpPrinterPorts();
    ASSERT_NE(printerPortAt(1), nullptr);
    ASSERT_NE(printerPortAt(2), nullptr);
    constexpr std::uint64_t kSecond = 1'000'000'000;
    Clock& clock = activeClock();

    gHardware.LptPort = 1;
    const std::uint64_t before = clock.nowNanoseconds();
    EXPECT_EQ(clock.nowNanoseconds(), before) << "the virtual clock moves only when used";
    EXPECT_TRUE(clock.sleep(kSecond)) << "a wait on the virtual clock is counted, not slept";
    const std::uint64_t slept = clock.nowNanoseconds();
    EXPECT_EQ(slept, before + kSecond);

    // A port on the real clock: waits are slept, and the time goes on from where it was.
    gHardware.LptPort = 2;
    EXPECT_FALSE(clock.sleep(kSecond));
    const std::uint64_t real = clock.nowNanoseconds();
    EXPECT_GE(real, slept);
    EXPECT_GE(clock.nowNanoseconds(), real);

    gHardware.LptPort = 1;
    EXPECT_GE(clock.nowNanoseconds(), real);
    EXPECT_TRUE(clock.busyLoop(1000));
}

TEST_F(VirtualPort, WithoutTheOptionTheMonotonicClockStays) {
    setenv("TOLMAK_LPT1", "sim:PIC16F84A,slow", 1);
    Clock* const monotonic = &activeClock();
    setUpPrinterPorts();
    EXPECT_EQ(&activeClock(), monotonic);
}

}  // namespace
}  // namespace tolmak

// The pin map of a GPIO programmer as text, and the lines a port byte sets on it.
#include "shell_core/gpio_pins.h"

#include <gtest/gtest.h>

#include "link/hardware_profile.h"
#include "shell_core/gpio_programmer_port.h"

namespace tolmak {
namespace {

TEST(GpioPinMapText, LinesOffsetsAndPolaritiesAreReadAndWrittenBack) {
    std::string error;
    const auto map =
        parseGpioPins(" VDD=5:low, vpp=6 ,pgc=13,pgd=19,pgdin=26:low,pgm=21:high", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ((*map)[GpioLine::Vdd].offset, 5);
    EXPECT_TRUE((*map)[GpioLine::Vdd].activeLow);
    EXPECT_EQ((*map)[GpioLine::PgdIn].offset, 26);
    EXPECT_TRUE((*map)[GpioLine::PgdIn].activeLow);
    EXPECT_FALSE((*map)[GpioLine::Pgm].activeLow);
    EXPECT_EQ((*map)[GpioLine::Vpp1].offset, kNoGpioOffset);
    EXPECT_FALSE(map->dataReadOnDataOut());
    const std::string text = gpioPinsText(*map);
    EXPECT_EQ(text, "vdd=5:low,vpp=6,pgc=13,pgd=19,pgdin=26:low,pgm=21");
    const auto again = parseGpioPins(text, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(gpioPinsText(*again), text);

    // Without pgdin the data line is read back on pgd's own line.
    const auto shared = parseGpioPins("vpp=27,pgc=22,pgd=23:low", error);
    ASSERT_TRUE(shared) << error;
    EXPECT_TRUE(shared->dataReadOnDataOut());
    EXPECT_TRUE((*shared)[GpioLine::PgdIn].activeLow);
    EXPECT_EQ(gpioPinsText(*shared), "vpp=27,pgc=22,pgd=23:low");
    const auto byDefault = parseGpioPins(kDefaultGpioPins, error);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(gpioPinsText(*byDefault), kDefaultGpioPins);
}

TEST(GpioPinMapText, AMapThatCannotDriveAPartIsRefusedWithItsFault) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"vdd=17,pgc=22,pgd=23", "vpp is not given"},
        {"vpp=27,pgd=23", "pgc is not given"},
        {"vpp=27,pgc=22", "pgd is not given"},
        {"vpp=27,pgc=22,pgd=22", "pgc and pgd share line 22"},
        {"vpp=27,pgc=22,pgd=23,pgm=27", "vpp and pgm share line 27"},
        {"vpp=27,pgc=22,pgd=23,pgdin=22", "pgc and pgdin share line 22"},
        {"vpp=27,pgc=22,pgd=23:low,pgdin=23", "pgd and pgdin share a line but not its polarity"},
        {"vpp=27,vpp=28,pgc=22,pgd=23", "vpp is given twice"},
        {"vpp=27,clk=22,pgd=23", "\"clk=22\" names no line (vdd, vpp, vpp1, pgc, pgd, pgdin, pgm)"},
        {"vpp=27,pgc,pgd=23", "\"pgc\" names no line (vdd, vpp, vpp1, pgc, pgd, pgdin, pgm)"},
        {"vpp=x,pgc=22,pgd=23",
         "vpp=x is no line offset (a number, :low after it for an active-low line)"},
        {"vpp=27:lo,pgc=22,pgd=23",
         "vpp=27:lo is no line offset (a number, :low after it for an active-low line)"},
        {"vpp=-1,pgc=22,pgd=23",
         "vpp=-1 is no line offset (a number, :low after it for an active-low line)"},
        {"vpp=70000,pgc=22,pgd=23",
         "vpp=70000 is no line offset (a number, :low after it for an active-low line)"},
        {"", "vpp is not given"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseGpioPins(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(GpioLevels, APortByteSetsTheLinesItsWiringGives) {
    // The default wiring: data out and clock through inverters (bits 0 and 1), Vdd bit 2, Vpp
    // bit 3, Vpp1 bit 4.
    HardwareProfile profile;
    auto levels = gpioLevelsFor(0x0C, profile);  // Vdd and Vpp on, clock and data high
    EXPECT_TRUE(levels[static_cast<int>(GpioLine::Vdd)]);
    EXPECT_TRUE(levels[static_cast<int>(GpioLine::Vpp)]);
    EXPECT_FALSE(levels[static_cast<int>(GpioLine::Vpp1)]);
    EXPECT_TRUE(levels[static_cast<int>(GpioLine::Pgc)]);
    EXPECT_TRUE(levels[static_cast<int>(GpioLine::PgdOut)]);
    EXPECT_FALSE(levels[static_cast<int>(GpioLine::Pgm)]);
    levels = gpioLevelsFor(0x13, profile);  // Vpp1 on, clock and data low
    EXPECT_FALSE(levels[static_cast<int>(GpioLine::Vdd)]);
    EXPECT_TRUE(levels[static_cast<int>(GpioLine::Vpp1)]);
    EXPECT_FALSE(levels[static_cast<int>(GpioLine::Pgc)]);
    EXPECT_FALSE(levels[static_cast<int>(GpioLine::PgdOut)]);

    // Another wiring: Vdd active low on bit 7, no Vpp1 bit at all.
    profile.VddOn = 0;
    profile.VddOff = 128;
    profile.VppOn2 = 0;
    profile.VppOff2 = 0;
    EXPECT_TRUE(gpioLevelsFor(0x00, profile)[static_cast<int>(GpioLine::Vdd)]);
    EXPECT_FALSE(gpioLevelsFor(0x80, profile)[static_cast<int>(GpioLine::Vdd)]);
    EXPECT_FALSE(gpioLevelsFor(0xFF, profile)[static_cast<int>(GpioLine::Vpp1)]);
}

TEST(GpioLevels, TheDataLineReadsOnTheStatusBitAsDnegSays) {
    HardwareProfile profile;  // DataIn 64, Dneg 1: the bit reads the inverse of the line
    EXPECT_EQ(gpioStatusFor(true, profile), 0);
    EXPECT_EQ(gpioStatusFor(false, profile), 64);
    profile.DataIn = 32;
    profile.Dneg = 0;
    EXPECT_EQ(gpioStatusFor(true, profile), 32);
    EXPECT_EQ(gpioStatusFor(false, profile), 0);
}

}  // namespace
}  // namespace tolmak

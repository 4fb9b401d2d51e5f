#include <gtest/gtest.h>

#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

struct StatesCase {
    const char* name;
    int vppLineSelect;
    int idle, vdd, vddData, c0d0, c0d1, c1d0, c1d1;
};

class DefaultProfileStates : public ::testing::TestWithParam<StatesCase> {};

TEST_P(DefaultProfileStates, SumTheOnAndOffValuesOfTheLineThatCarriesVpp) {
    const StatesCase& c = GetParam();
    HardwareProfile hw;
    deriveLineStates(hw, c.name, c.vppLineSelect);
    EXPECT_EQ(hw.StateIdle, c.idle);
    EXPECT_EQ(hw.StateVdd, c.vdd);
    EXPECT_EQ(hw.StateVddData, c.vddData);
    EXPECT_EQ(hw.StateClk0Data0, c.c0d0);
    EXPECT_EQ(hw.StateClk0Data1, c.c0d1);
    EXPECT_EQ(hw.StateClk1Data0, c.c1d0);
    EXPECT_EQ(hw.StateClk1Data1, c.c1d1);
    EXPECT_EQ(hw.DataInZero, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DefaultProfileStates,
    ::testing::Values(StatesCase{"PIC16F84", 1, 3, 7, 6, 15, 14, 13, 12},
                      StatesCase{"PIC16F84", 0, 3, 7, 6, 15, 14, 13, 12},
                      // The PIC14000 by name, and any device by VppLineSelect 2 or more.
                      StatesCase{"PIC14000", 1, 3, 7, 6, 23, 22, 21, 20},
                      StatesCase{"PIC16C71", 2, 3, 7, 6, 23, 22, 21, 20},
                      StatesCase{"PIC16C71", 5, 3, 7, 6, 23, 22, 21, 20}),
    [](const auto& info) { return testing::caseName(info.param.name, info.index); });

TEST(LineStates, OtherVppLineOffValueIsAddedUnlessBothPairsDescribeOneLine) {
    HardwareProfile hw;
    // Two separate inverted Vpp lines: the off value of the unused line is part of every byte.
    hw.VppOn = 0, hw.VppOff = 8, hw.VppOn2 = 0, hw.VppOff2 = 16;
    deriveLineStates(hw, "PIC16F84", 1);
    EXPECT_EQ(hw.StateIdle, 8 + 2 + 1 + 16);
    EXPECT_EQ(hw.StateClk0Data0, 4 + 0 + 2 + 1 + 16);
    deriveLineStates(hw, "PIC14000", 1);
    EXPECT_EQ(hw.StateIdle, 16 + 2 + 1 + 8);
    EXPECT_EQ(hw.StateClk0Data0, 4 + 0 + 2 + 1 + 8);

    // One shared inverted line: its off value is counted once.
    hw.VppOn2 = 0, hw.VppOff2 = 8;
    deriveLineStates(hw, "PIC16F84", 1);
    EXPECT_EQ(hw.StateIdle, 8 + 2 + 1);
    EXPECT_EQ(hw.StateClk1Data1, 4 + 0 + 0 + 0);
}

TEST(LineStates, DataInZeroFollowsDnegAndOnlyTheLowByteOfASumIsWritten) {
    HardwareProfile hw;
    hw.Dneg = 0;
    hw.DataIn = 128;
    hw.VddOn = 200;
    hw.VppOn = 100;
    deriveLineStates(hw, "PIC16F84", 1);
    EXPECT_EQ(hw.DataInZero, 0);
    EXPECT_EQ(hw.StateClk0Data0, (200 + 100 + 2 + 1) & 0xFF);
}

TEST(LineStates, ComposeWritesTheIdleStateOnlyWhenAPortIsKnown) {
    testing::SimBench bench;
    gHardware.PortBase = 0;
    ComposeLineStates();
    EXPECT_TRUE(bench.board().trace().empty());

    gHardware.PortBase = 0x378;
    gHardware.OutLo = 0, gHardware.OutHi = 1;  // a non-inverted data-out line gives idle 2
    ComposeLineStates();
    ASSERT_EQ(bench.board().trace().size(), 1u);
    EXPECT_EQ(bench.board().trace()[0].value, 2);
}

}  // namespace
}  // namespace tolmak

#include "sim/part_faults.h"

#include <gtest/gtest.h>

namespace tolmak::sim {
namespace {

TEST(PartFaults, OptionsAreReadAndAnythingElseIsRefusedWithoutThrowing) {
    PartFaults f;
    std::string error;
    ASSERT_TRUE(parsePartFaults(
        "weak=0x1A,flip=10,flip=2A:13,fusefail,cycle=50,stuck=low,empty,intosc-nomclr,edges=2500",
        f, error));
    EXPECT_EQ(f.weakCells, (std::vector<std::uint32_t>{0x1A}));
    EXPECT_EQ(f.readFaults, (std::vector<PartFaults::ReadFault>{{0x10, 0}, {0x2A, 13}}));
    EXPECT_TRUE(f.configWriteFails);
    EXPECT_DOUBLE_EQ(f.cycleFraction, 0.5);
    EXPECT_EQ(f.stuck, StuckLine::Low);
    EXPECT_TRUE(f.emptySocket);
    EXPECT_TRUE(f.internalOscillatorNoMclr);
    EXPECT_EQ(f.edgeDelayNs, 2500u);
    PartFaults longest;
    ASSERT_TRUE(parsePartFaults("edges=1000000", longest, error));
    EXPECT_EQ(longest.edgeDelayNs, kMaxEdgeDelayNs);

    // Numbers too long for any address or per cent are refused, not thrown.
    for (const char* bad :
         {"weak=333333333333333333333", "flip=0x123456789", "cycle=101", "cycle=99999999999",
          "weak=", "weak=1G", "flip=10:14", "flip=10:", "flip=:3", "flip=10:b", "slow=1",
          "stuck=sideways", "shaky", "intosc-nomclr=1", "edges=", "edges=1000001", "edges=-5",
          "edges=99999999999999999999", "edges=2us"}) {
        PartFaults g;
        error.clear();
        EXPECT_FALSE(parsePartFaults(bad, g, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace tolmak::sim

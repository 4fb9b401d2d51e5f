// The simulator's report file (TOLMAK_SIM_TRACE): the lines, the lines a signal found, and the
// rules the programmer broke, written whole from the start of the file each time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {
namespace {

// Default wiring: bit 0 data-out and bit 1 clock (both active low), bit 2 Vdd, bit 3 Vpp.
constexpr std::uint8_t kIdle = 0x03, kVdd = 0x04, kVpp = 0x08;

class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        fd_ = mkstemp(path_);
        ASSERT_GE(fd_, 0);
        board_.setLineReport(fd_);
        board_.insert(sim::makeKnownPart("PIC16F84A"));
    }
    void TearDown() override {
        close(fd_);
        unlink(path_);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::string text(1 << 20, '\0');
        text.resize(static_cast<std::size_t>(
            std::max<ssize_t>(0, pread(fd_, text.data(), text.size(), 0))));
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }

    char path_[32] = "/tmp/tolmak_report_XXXXXX";
    int fd_ = -1;
    VirtualClock clock_{1'000'000'000};
    sim::ProgrammerBoard board_{clock_};
};

TEST_F(Report, EverySwitchOfTheSupplyRewritesItWithTheRulesBrokenSoFar) {
    board_.writeData(kIdle | kVpp);  // the programming voltage without the supply
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "data=0B vdd=0 vpp=1 vpp2=0 clk=0 out=0",
                  "broken: programming voltage without supply at 0000h, measured 0, limit 0"}));
    clock_.advance(1'000'000);
    board_.writeData(kIdle);
    board_.writeData(kIdle | kVdd);
    EXPECT_EQ(lines().front(), "data=07 vdd=1 vpp=0 vpp2=0 clk=0 out=0");
    EXPECT_EQ(lines().size(), 2u);
    // The way out by a signal: the lines idled, and as the signal found them.
    board_.writeDataFromSignal(kIdle);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0",
                  "signal: data=07 vdd=1 vpp=0 vpp2=0 clk=0 out=0",
                  "broken: programming voltage without supply at 0000h, measured 0, limit 0"}));
}

TEST_F(Report, RulesPastItsRoomAreCounted) {
    // Each rise of the programming voltage without the supply breaks a rule: far more than the
    // report keeps as text.
    constexpr int kRises = 1000;
    for (int i = 0; i < kRises; ++i) {
        board_.writeData(kIdle | kVpp);
        board_.writeData(kIdle);
    }
    board_.reportLines();
    const auto all = lines();
    ASSERT_GT(all.size(), 3u);
    std::size_t told = 0;
    for (const auto& line : all) told += line.rfind("broken: programming voltage", 0) == 0;
    EXPECT_LT(told, static_cast<std::size_t>(kRises));
    EXPECT_EQ(all.back(), "broken: " + std::to_string(kRises - told) + " more rules");
}

TEST_F(Report, AnotherPartInTheSocketIsFollowedFromItsFirstRule) {
    board_.writeData(kIdle | kVpp);
    board_.writeData(kIdle);
    board_.insert(sim::makeKnownPart("PIC16F84A"));
    board_.writeData(kIdle | kVpp);
    board_.reportLines();
    EXPECT_EQ(lines().size(), 3u);  // the lines, then one rule of each part
}

}  // namespace
}  // namespace tolmak

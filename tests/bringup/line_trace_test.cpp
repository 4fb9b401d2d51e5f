// The waveform trace read back by a real consumer: sigrok-cli parses the dump, and the clock and
// data edges it gives back must be the ones the simulated board saw; the decoded layer must hold
// the frames the simulated part received, in order.
#include "link/line_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "command_bench.h"
#include "vcd_reading.h"

namespace tolmak::testing {
namespace {

namespace fs = std::filesystem;

struct TraceCase {
    const char* name;
    const char* device;
    const char* hex;  // "" for a read of a blank part
    DeviceCommandId command;
    sim::BoardWiring wiring;
};

// Clock on D5 and data out on D6 active high, Vdd on D0 active low, the two Vpp lines swapped,
// data in on BUSY read as it is.
sim::BoardWiring oddWiring() {
    sim::BoardWiring w;
    w.clkBit = 5;
    w.clkActiveLow = false;
    w.dataOutBit = 6;
    w.dataOutActiveLow = false;
    w.vddBit = 0;
    w.vddActiveLow = true;
    w.vppBit = 4;
    w.vpp2Bit = 3;
    w.statusBit = 7;
    w.statusInverted = false;
    return w;
}

// The hardware profile that describes a board's wiring.
void describeWiring(const sim::BoardWiring& w) {
    auto pair = [](int bit, bool activeLow, std::int16_t& on, std::int16_t& off) {
        on = static_cast<std::int16_t>(activeLow ? 0 : 1 << bit);
        off = static_cast<std::int16_t>(activeLow ? 1 << bit : 0);
    };
    pair(w.clkBit, w.clkActiveLow, gHardware.ClkHi, gHardware.ClkLo);
    pair(w.dataOutBit, w.dataOutActiveLow, gHardware.OutHi, gHardware.OutLo);
    pair(w.vddBit, w.vddActiveLow, gHardware.VddOn, gHardware.VddOff);
    pair(w.vppBit, w.vppActiveLow, gHardware.VppOn, gHardware.VppOff);
    pair(w.vpp2Bit, w.vpp2ActiveLow, gHardware.VppOn2, gHardware.VppOff2);
    gHardware.DataIn = static_cast<std::int16_t>(1 << w.statusBit);
    gHardware.Dneg = w.statusInverted ? 1 : 0;
}

// The decoded layer the part's record calls for: each command, and the word of each load or read.
std::vector<std::string> framesReceived(const sim::SimulatedPic& part) {
    std::vector<std::string> frames;
    for (const sim::PicEvent& e : part.trace()) {
        using K = sim::PicEvent::Kind;
        if (e.kind != K::Command && e.kind != K::Load && e.kind != K::Read) continue;
        frames.push_back("command " + traceCommandName(e.command));
        if (e.kind != K::Command) {
            char word[8];
            std::snprintf(word, sizeof word, "%04X", e.data);
            frames.push_back(std::string("word ") + word);
        }
    }
    return frames;
}

class LineTraceTest : public CommandBench {
  protected:
    void SetUp() override {
        CommandBench::SetUp();
        tracePath_ = folder_ / "lines.vcd";
    }
    // Wraps the simulated board in the trace from now on, with the records of board and part
    // starting at the same moment.
    void startTrace(std::uint64_t limit = 0) {
        std::string error;
        std::shared_ptr<LineTrace> trace = LineTrace::open(tracePath_.string(), limit, error);
        ASSERT_TRUE(trace) << error;
        attachPrinterPort(1, std::make_unique<TracingPort>(1, detachPrinterPort(1), trace));
        bench_->board().clearTrace();
        bench_->board().part()->clearRecords();
    }
    // Ends the trace: the decorator goes with the ports, and the board with it.
    std::vector<int> stopTrace() {
        std::vector<int> bits = sim::clockedBits(bench_->board().trace());
        releasePrinterPorts();
        return bits;
    }
    fs::path tracePath_;
};

TEST_F(LineTraceTest, SigrokReadsTheEdgesTheBoardSawAndTheDecodedFramesAreThePartsOwn) {
    const TraceCase cases[] = {
        {"EEPROM part programmed and verified",
         "PIC16F84A",
         "eeprom84_8.hex",
         DeviceCommandId::Program,
         {}},
        {"EPROM part with memory parity read", "PIC16C715", "", DeviceCommandId::Read, {}},
        {"12-bit part programmed", "PIC12C508", "otp508_8.hex", DeviceCommandId::Program, {}},
        {"another wiring, decoded through the profile", "PIC16F84A", "", DeviceCommandId::Read,
         oddWiring()},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench_.reset();
        bench_ = std::make_unique<SimBench>(c.wiring);
        // sigrok samples the dump every 100 ns: port accesses a microsecond apart, as on an ISA
        // port, keep every edge apart from the next.
        bench_->clock().setPortAccessCost(1000);
        describeWiring(c.wiring);
        auto& part = select(c.device);
        if (*c.hex != '\0') loadHex(c.hex);
        startTrace();
        ASSERT_EQ(run(c.command), OpResult::Ok) << ::testing::PrintToString(reports());
        const std::vector<std::string> expected = framesReceived(part);
        const std::vector<int> boardBits = stopTrace();

        ASSERT_GT(expected.size(), 10u);
        EXPECT_EQ(decodedFrames(tracePath_), expected);
        const SigrokDump dump = readWithSigrok(tracePath_, folder_ / "sigrok.vcd");
        ASSERT_TRUE(dump.ok) << dump.error;
        EXPECT_EQ(dataOutAtClockFalls(dump), boardBits);
    }
}

TEST_F(LineTraceTest, ATraceThatReachesItsLimitEndsWithTheCutAndStaysReadable) {
    select("PIC16F84A");
    loadHex("eeprom84_8.hex");
    startTrace(kLeastTraceLimitBytes);
    ASSERT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    stopTrace();

    EXPECT_LE(fs::file_size(tracePath_), kLeastTraceLimitBytes);
    std::ifstream in(tracePath_);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_NE(last.find("$comment trace cut"), std::string::npos) << last;
    const SigrokDump dump = readWithSigrok(tracePath_, folder_ / "sigrok.vcd");
    ASSERT_TRUE(dump.ok) << dump.error;
    EXPECT_FALSE(dataOutAtClockFalls(dump).empty());
}

TEST_F(LineTraceTest, OnlyTheProfilesPortIsTracedAndALineWithoutABitIsUnknown) {
    select("PIC16F84A");
    std::string error;
    std::shared_ptr<LineTrace> trace = LineTrace::open(tracePath_.string(), 0, error);
    ASSERT_TRUE(trace) << error;
    attachPrinterPort(1, std::make_unique<TracingPort>(1, detachPrinterPort(1), trace));
    attachPrinterPort(2, std::make_unique<TracingPort>(
                             2, std::make_unique<sim::ProgrammerBoard>(bench_->clock()), trace));
    gHardware.VppOn2 = gHardware.VppOff2 = 0;  // the second Vpp line left out of the wiring
    printerPortAt(2)->writeData(0x04);  // Vdd and clock on, but LPT2 is not the profile's port
    printerPortAt(1)->writeData(0x03);  // idle at LPT1
    trace.reset();
    releasePrinterPorts();

    std::map<std::string, std::string> levels;
    for (const VcdChange& c : vcdChanges(tracePath_)) levels[c.name] += c.value;
    EXPECT_EQ(levels["Vdd"], "x0");
    EXPECT_EQ(levels["Clock"], "x0");
    EXPECT_EQ(levels["Vpp1"], "x");  // no bit drives it: it stays unknown
}

// The decoded layer names the flash parts' own commands as well as the older ones.
TEST(TraceNames, TheFlashCommandsHaveNames) {
    const std::pair<int, const char*> cases[] = {
        {10, "10:EndProgramming"},       {17, "17:RowErase"},
        {23, "23:EndProgramming"},       {31, "31:ChipErase"},
        {24, "24:BeginProgrammingOnly"}, {63, "63:Unknown"}};
    for (const auto& [command, name] : cases) EXPECT_EQ(traceCommandName(command), name);
}

TEST(TraceLimit, SizesAreBytesOrPowersOf1024) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"5000", 5000},
        {"64K", 64u << 10},
        {"64k", 64u << 10},
        {"2M", 2u << 20},
        {"1G", 1u << 30},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"10MB", std::nullopt},
        {"-5", std::nullopt},
        {"1.5M", std::nullopt},
        {"99999999999999999999G", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseTraceLimit(text), expected) << text;
}

}  // namespace
}  // namespace tolmak::testing

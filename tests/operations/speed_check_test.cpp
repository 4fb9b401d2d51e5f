// The speed check on the simulated programmer (virtual clock): it finds the documented times
// themselves on a clean board, a longer step on a slow one, reads at a step too short for the slow
// board really fail there, and it only ever reads the part.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "command_bench.h"
#include "fullscreen/hardware_setup.h"
#include "fullscreen/text_front_end.h"
#include "link/protocol_timing.h"
#include "link/serial_protocol.h"
#include "operations/speed_test.h"
#include "shell_core/settings.h"
#include "tests/tui/headless_fixture.h"
#include "tests/tui/key_script.h"

namespace tolmak::testing {
namespace {

class SpeedCheck : public CommandBench {
  protected:
    void TearDown() override {
        setProgrammerMargin(std::nullopt);
        gSettings = Settings{};
        CommandBench::TearDown();
    }
    // The device current with a part in the socket whose first words hold a pattern of both
    // levels (its memory, for the check that nothing was written).
    sim::SimulatedPic& programmed(const std::string& name) {
        sim::SimulatedPic& part = select(name);
        const std::uint16_t mask = part.programWord(0);  // an erased word: every bit it holds
        for (std::uint32_t a = 0; a < kSpeedTestWords; ++a)
            part.setProgramWord(a, static_cast<std::uint16_t>((0x1A5C + 0x0F31 * a) & mask));
        return part;
    }
    static std::vector<std::uint16_t> memoryOf(const sim::SimulatedPic& part) {
        std::vector<std::uint16_t> words;
        for (std::uint32_t a = 0; a < part.programWords(); ++a)
            words.push_back(part.programWord(a));
        words.push_back(part.configWord());
        return words;
    }
};

// A read clock's sample comes its high and low phases (twice the documented 100 ns and twice the
// step) after the rising edge, plus the port accesses and floor passes between (on the virtual
// clock well under this), and must come after the board's delay and the part's 80 ns.
constexpr std::uint64_t kSampleOverheadNs = 500;
std::uint64_t phasesNs(std::uint32_t step) {
    return 2 * (100 + std::uint64_t{step});
}

TEST_F(SpeedCheck, FindsTheDocumentedTimesOnACleanBoardAndALongerStepOnASlowOne) {
    struct Case {
        const char* device;
        std::uint64_t edgeNs;
    } cases[] = {
        {"PIC16F84A", 0}, {"PIC16F84A", 3'000}, {"PIC16F877A", 0}, {"PIC16F877A", 1'000},
        {"PIC12C508", 0}, {"PIC12C508", 3'000}, {"PIC16C74", 0},   {"PIC12F675", 6'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " edges=" + std::to_string(c.edgeNs));
        sim::SimulatedPic& part = programmed(c.device);
        bench_->board().setEdgeDelay(c.edgeNs);
        const std::vector<std::uint16_t> before = memoryOf(part);
        part.clearRecords();
        const SpeedTestResult r = measureSpeed();
        ASSERT_EQ(r.outcome, SpeedTestResult::Outcome::Measured);
        if (c.edgeNs == 0) {
            EXPECT_EQ(r.fastestStepNs, 0u);
            EXPECT_FALSE(r.firstFailingStepNs);
        } else {
            // The step before the first that fails is kept: the first that fails is too short
            // for the board, the kept one long enough.
            ASSERT_TRUE(r.firstFailingStepNs);
            const auto& steps = speedTestSteps();
            const auto at = std::find(steps.begin(), steps.end(), *r.firstFailingStepNs);
            ASSERT_NE(at, steps.begin());
            EXPECT_EQ(r.fastestStepNs, *(at - 1));
            EXPECT_LT(phasesNs(*r.firstFailingStepNs), c.edgeNs + 80);
            EXPECT_GE(phasesNs(r.fastestStepNs) + kSampleOverheadNs, c.edgeNs + 80);
        }
        // Only read commands (and the configuration area's entry) went to the part, its memory
        // is as it was, and no rule of its timing was broken at any step the check chose.
        std::set<int> sent;
        for (const int command : part.commands()) sent.insert(command);
        for (const int command : sent) {
            EXPECT_TRUE(command == kCmdReadProgramData || command == kCmdIncrementAddress ||
                        command == kCmdLoadConfiguration)
                << command;
        }
        EXPECT_EQ(memoryOf(part), before);
        EXPECT_EQ(rules(), std::vector<std::string>{});
        // The margin in use before the check is in use after it.
        EXPECT_FALSE(programmerMargin());
    }
}

TEST_F(SpeedCheck, ReadsTooFastForASlowBoardFailThereAndTheKeptTimingReadsRight) {
    programmed("PIC16F84A");
    bench_->board().setEdgeDelay(3'000);
    const SpeedSample reference = readSpeedSample();  // at the profile's timing
    EXPECT_EQ(reference.words.size(), static_cast<std::size_t>(kSpeedTestWords));
    EXPECT_EQ(readSpeedSample(), reference);

    setProgrammerMargin(ProgrammerMargin{1, 0, 200, 5});
    EXPECT_NE(readSpeedSample(), reference);

    const SpeedTestResult r = measureSpeed();
    ASSERT_EQ(r.outcome, SpeedTestResult::Outcome::Measured);
    setProgrammerMargin(marginForMeasuredStep(r.fastestStepNs));
    EXPECT_EQ(readSpeedSample(), reference);
    // The same margin on a clean board reads right too, and the back-off doubles the step.
    const ProtocolTiming kept =
        protocolTimingFor(serialTimes(gDevice.Family), marginForMeasuredStep(r.fastestStepNs));
    EXPECT_EQ(kept.clockHighNs, 2 * (100 + r.fastestStepNs));
}

TEST_F(SpeedCheck, APartThatCannotShowAFaultOrDoesNotAnswerIsNoResult) {
    struct Case {
        const char* device;
        bool program;  // a pattern in the first words
        bool empty;    // no part in the socket
        SpeedTestResult::Outcome outcome;
        OpResult result;
    } cases[] = {
        // Without a device ID an erased part reads all ones, at any speed.
        {"PIC16F84", false, false, SpeedTestResult::Outcome::Blank, OpResult::Failed},
        // Its device ID has both levels in it.
        {"PIC16F84A", false, false, SpeedTestResult::Outcome::Measured, OpResult::Ok},
        {"PIC12C508", false, true, SpeedTestResult::Outcome::Blank, OpResult::Failed},
        // A part with a device ID answers nothing sensible from an empty socket.
        {"PIC16F877A", false, true, SpeedTestResult::Outcome::NoAnswer, OpResult::HardwareFault},
        {"PIC16F877A", true, false, SpeedTestResult::Outcome::Measured, OpResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.program ? " programmed" : "") +
                     (c.empty ? " empty" : ""));
        if (c.program) {
            programmed(c.device);
        } else {
            select(c.device);
        }
        if (c.empty) bench_->board().insert(nullptr);
        gSettings.SpeedTest = -1;
        EXPECT_EQ(SpeedTest(), c.result);
        EXPECT_EQ(lastSpeedTest().outcome, c.outcome);
        // Only a measured result is kept, in the settings and as the margin in use.
        if (c.result == OpResult::Ok) {
            EXPECT_EQ(gSettings.SpeedTest, 0);
            ASSERT_TRUE(programmerMargin());
            EXPECT_EQ(programmerMargin()->extraNs, 0u);
            EXPECT_EQ(programmerMargin()->percent, 100);
        } else {
            EXPECT_EQ(gSettings.SpeedTest, -1);
            EXPECT_FALSE(programmerMargin());
        }
        setProgrammerMargin(std::nullopt);
    }
}

// Settings > Hardware: "Speed test" (fourteen Tabs from the first bit box, round the cycle past
// Cancel and OK) applies the wiring as OK
// does, runs the check, tells the result and writes it into the settings file at once.
TEST_F(SpeedCheck, TheHardwareDialogsButtonRunsTheCheckAndStoresItsResult) {
    programmed("PIC16F84A");
    bench_->board().setEdgeDelay(3'000);
    resetToolkit();
    startHeadlessDisplay();
    setEmptyReadLimit(2000);
    {
        FrontEndScope screen(textFrontEnd());
        std::string tabs;
        for (int i = 0; i < 14; ++i) tabs += "Tab ";
        postKeyScript(tabs + "Enter Enter");
        HardwareSetupDialog();
    }
    EXPECT_GT(gSettings.SpeedTest, 0);
    ASSERT_TRUE(programmerMargin());
    EXPECT_EQ(programmerMargin()->extraNs, 2u * static_cast<std::uint32_t>(gSettings.SpeedTest));
    const std::string line = speedSettingLine(static_cast<std::uint32_t>(gSettings.SpeedTest));
    EXPECT_NE(readFile("TOLMAK.INI").find("\r\n" + line + "\r\nGpioPins="), std::string::npos)
        << line;
    EXPECT_TRUE(keyEventsEnabled());
    // OK alone runs nothing.
    gSettings.SpeedTest = -1;
    setProgrammerMargin(std::nullopt);
    postKeyScript("Enter");
    HardwareSetupDialog();
    EXPECT_EQ(gSettings.SpeedTest, -1);
    EXPECT_FALSE(programmerMargin());
    resetToolkit();
}

}  // namespace
}  // namespace tolmak::testing

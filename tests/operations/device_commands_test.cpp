#include <gtest/gtest.h>

#include <algorithm>

#include "command_bench.h"
#include "sim/eeprom_pic.h"
#include "sim/eprom_pic.h"
#include "tests/case_name.h"

namespace tolmak::testing {
namespace {

using Id = DeviceCommandId;

class DeviceCommands : public CommandBench {};

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Each family: an EEPROM part, a 14-bit EPROM part, a 12-bit part with its calibration word and
// the PIC14000, each programmed from a gpasm-built image.
struct FamilyCase {
    const char* device;
    const char* hex;
};

class EveryFamily : public DeviceCommands, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(EveryFamily, ProgramVerifyReadBackAndBlankCheck) {
    const FamilyCase c = GetParam();
    sim::SimulatedPic& part = select(c.device);
    loadHex(c.hex);
    if (gDevice.Name == "PIC14000") {
        // A part whose calibration area is protected: program and verify stop short of it.
        static_cast<sim::EpromPic&>(part).setConfigWord(sim::kPic14000FactoryConfig &
                                                        ~gDevice.DataProtectMask);
    }
    ASSERT_EQ(GetProgramWord(0) & gImage.BlankValue, GetProgramWord(0)) << "image loaded";
    // The PIC14000's factory calibration area is not blank.
    const bool calibrationArea = gDevice.Name == "PIC14000";
    EXPECT_EQ(run(Id::BlankCheck), calibrationArea ? OpResult::Failed : OpResult::Ok);
    EXPECT_TRUE(contains(reports(), calibrationArea ? "Device not Blank" : "Device Blank "));

    EXPECT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line3;
    // The image now holds what was written (a kept calibration word, the adjusted fuses).
    const MemoryImage written = gImage;
    // The total time is wall-clock seconds: only its form is fixed.
    const auto reported = reports();
    EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [](const std::string& line) {
        return line.rfind("Total time ", 0) == 0 && line.size() > 15 &&
               line.substr(line.size() - 4) == " sec";
    })) << ::testing::PrintToString(reported);
    EXPECT_TRUE(linesIdle());
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);
    EXPECT_TRUE(
        contains(reports(), gDevice.DataSize > 0 ? "ProgMem and DataMem are OK" : "ProgMem is OK"));

    ClearBuffer();
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    const int words = gDevice.Name == "PIC14000" ? 0x0FC0 : gDevice.ProgramSize;
    for (int a = 0; a < words; ++a) {
        ASSERT_EQ(GetProgramWord(a), written.ProgramMemory[a]) << "word " << a;
    }
    for (int a = 0; a < gDevice.DataSize; ++a) {
        ASSERT_EQ(GetDataByte(a), written.DataMemory[a]) << "byte " << a;
    }
    EXPECT_EQ(gImage.ConfigWord, written.ConfigWord & gDevice.ConfigAndMask);
    EXPECT_EQ(part.configWord(), gImage.ConfigWord);

    EXPECT_EQ(run(Id::BlankCheck), OpResult::Failed);
    EXPECT_TRUE(contains(reports(), "Device not Blank"));
    if (gDevice.DataSize > 0) {
        EXPECT_EQ(run(Id::Erase), OpResult::Ok);
        EXPECT_EQ(reports(), (std::vector<std::string>{"Erasing PIC16x8x", "Device Blank "}));
    }
    EXPECT_TRUE(linesIdle());
    EXPECT_TRUE(rules().empty()) << rules().front();
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily,
                         ::testing::Values(FamilyCase{"PIC16F84A", "eeprom84_8.hex"},
                                           FamilyCase{"PIC16C74", "eprom74_8.hex"},
                                           FamilyCase{"PIC12C508", "otp508_8.hex"},
                                           FamilyCase{"PIC14000", "cal14000_8.hex"}),
                         [](const auto& info) {
                             return testing::caseName(info.param.device, info.index);
                         });

// The waits the parts require are timed on the program's clock, whatever the bit delay: at a
// bit delay of one loop pass, of 300 and 900 passes and at the calibrated one, every family
// programs and verifies with no timing rule broken; on the pulse-programmed parts every pulse
// lasts its width and every word gets its over-programming, so that a part that passes Program
// and Verify is programmed as its data sheet asks.
TEST_F(DeviceCommands, EveryFamilyAtAnyBitDelay) {
    const std::int16_t calibrated = gHardware.ProgDelay;
    for (const FamilyCase c :
         {FamilyCase{"PIC16C74", "eprom74_8.hex"}, FamilyCase{"PIC12C508", "otp508_8.hex"},
          FamilyCase{"PIC16F84A", "eeprom84_8.hex"}, FamilyCase{"PIC16F88", "flash88_8.hex"}}) {
        for (const std::int16_t delay :
             {std::int16_t{0}, std::int16_t{300}, std::int16_t{900}, calibrated}) {
            SCOPED_TRACE(std::string(c.device) + " ProgDelay " + std::to_string(delay));
            auto& part = select(c.device);
            gHardware.ProgDelay = delay;
            loadHex(c.hex);
            gSettings.ProgramID = 1;
            EXPECT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line3;
            EXPECT_EQ(run(Id::Verify), OpResult::Ok);
            if (auto* eprom = dynamic_cast<sim::EpromPic*>(&part)) {
                ASSERT_FALSE(eprom->pulses().empty());
                const auto shortest = std::min_element(
                    eprom->pulses().begin(), eprom->pulses().end(),
                    [](const auto& a, const auto& b) { return a.lengthNs < b.lengthNs; });
                EXPECT_GE(shortest->lengthNs, eprom->spec().minPulseNs);
            }
            EXPECT_TRUE(rules().empty()) << rules().size() << " broken, first: " << rules().front();
        }
    }
}

TEST_F(DeviceCommands, EveryEepromCommandSucceedsOnTheSlowestPart) {
    for (const char* name : {"PIC16F84", "PIC16C84", "PIC16F83", "PIC16F84A", "PIC16F870"}) {
        SCOPED_TRACE(name);
        sim::SimulatedPic& part = select(name);
        part.setCycleFraction(1);
        loadHex("eeprom84_8.hex");
        gSettings.ProgramID = 1;
        gImage.ConfigWord = 0x3FF1;
        for (Id id :
             {Id::Program, Id::Verify, Id::ProgramFuses, Id::Read, Id::Erase, Id::BlankCheck}) {
            EXPECT_EQ(run(id), OpResult::Ok) << static_cast<int>(id) << " " << lastMessage().line2;
        }
        EXPECT_TRUE(rules().empty()) << rules().front();
        EXPECT_TRUE(linesIdle());
    }
}

// The PIC16F87x program-only write lasts 4 ms at most: the catalogue's 4 (five units, 4.6 ms)
// covers the slowest part; one unit less (3.7 ms) reads the word back before it is written.
TEST_F(DeviceCommands, TheProgramOnlyWaitOfThePic16F87xCoversItsLongestWrite) {
    struct Case {
        int writeField;
        OpResult result;
    } cases[] = {{4, OpResult::Ok}, {3, OpResult::Failed}};
    for (const Case& c : cases) {
        sim::SimulatedPic& part = select("PIC16F870");
        EXPECT_EQ(gDevice.OverProgram, 4) << "the shipped catalogue's write time";
        part.setCycleFraction(1);
        gDevice.OverProgram = c.writeField;
        loadHex("eeprom84_8.hex");
        EXPECT_EQ(run(Id::Program), c.result) << c.writeField << " " << lastMessage().line3;
        if (c.result == OpResult::Ok) {
            EXPECT_TRUE(rules().empty()) << rules().front();
        }
    }
}

TEST_F(DeviceCommands, TheOldFuseWaitFailsOnASlowPart) {
    // The fixed 10 units (9.2 ms) against a 10 ms typical write: the word has not been written.
    sim::SimulatedPic& part = select("PIC16F84");
    part.setCycleFraction(1);
    gDevice.OverProgram = 9;  // the part's own wait no longer stretches the fuse write
    gImage.ConfigWord = 0x3FF1;
    EXPECT_EQ(run(Id::ProgramFuses), OpResult::Failed);
    EXPECT_EQ(lastMessage().line1, "Fuse Failure ");
    EXPECT_EQ(lastMessage().line3, "0x3FF1  0x3FFF");
}

TEST_F(DeviceCommands, EraseTraceForAShortWriteTime) {
    sim::SimulatedPic& part = select("PIC16F84A");
    gDevice.OverProgram = 4;
    gDevice.DeviceId = 0x0560;
    gSettings.BlankCheckAfterErase = 0;
    part.clearRecords();
    EXPECT_EQ(run(Id::Erase), OpResult::Ok);
    // The device ID at 2006h is read first, in a power cycle of its own.
    const std::vector<int> expected{0, 6, 6, 6,  6, 6, 6, 4,           //
                                    0, 2, 3, 11, 8, 9, 8,              //
                                    0, 6, 6, 6,  6, 6, 6, 6, 1, 7, 8,  //
                                    3, 1, 7, 8};
    EXPECT_EQ(part.commands(), expected);
    int powerCycles = 0;
    for (const auto& e : part.trace())
        powerCycles += e.kind == sim::PicEvent::Kind::EnterProgramming;
    EXPECT_EQ(powerCycles, 4);
    EXPECT_TRUE(rules().empty()) << rules().front();
}

TEST_F(DeviceCommands, OverProgrammingCountsAndTheFusePulseTrain) {
    struct Case {
        int overProgram;
        bool timesPulses;
        int extra;  // pulses after the word read back at its second attempt
    } cases[] = {{3, true, 7}, {3, false, 4}, {0, false, 4}};
    for (const Case& c : cases) {
        auto& part = select<sim::EpromPic>("PIC16C74");
        gDevice.OverProgram = c.overProgram;
        gDevice.OverProgramTimesPulses = c.timesPulses;
        part.setPulsesNeeded(2);
        SetProgramWord(0, 0x2805);
        EXPECT_EQ(ProgramPass(0), OpResult::Ok);
        int atZero = 0;
        for (const auto& p : part.pulses()) atZero += p.address == 0;
        EXPECT_EQ(atZero, 2 + c.extra) << c.overProgram << c.timesPulses;
    }
    auto& part = select<sim::EpromPic>("PIC16C74");
    gImage.ConfigWord = 0x3FF9;
    EXPECT_EQ(ProgramFuses(), OpResult::Ok);
    int atConfig = 0;
    for (const auto& p : part.pulses()) atConfig += p.address == 0x2007;
    EXPECT_EQ(atConfig, 101);
}

// A pulse-programmed word may take MaxPulses pulses to read back, an ID word one more; a cell
// that needs more fails its pass at that location.
TEST_F(DeviceCommands, APulsedWordTakesUpToMaxPulsesAndAnIdWordOneMore) {
    constexpr int kMaxPulses = 5;
    struct Case {
        bool idWord;
        int needed;  // pulses each cell takes
        bool programs;
    } cases[] = {{false, kMaxPulses, true},
                 {false, kMaxPulses + 1, false},
                 {true, kMaxPulses + 1, true},
                 {true, kMaxPulses + 2, false}};
    for (const Case& c : cases) {
        auto& part = select<sim::EpromPic>("PIC16C74");
        gDevice.MaxPulses = kMaxPulses;
        part.setPulsesNeeded(c.needed);
        gSettings.ProgramID = c.idWord ? 1 : 0;
        // Only the word under test needs programming: the last location reads back blank at once.
        if (c.idWord) {
            SetIdWord(0, 0x0005);
        } else {
            SetProgramWord(0, 0x2805);
        }
        shownMessages().clear();
        EXPECT_EQ(ProgramPass(0), c.programs ? OpResult::Ok : OpResult::Failed)
            << (c.idWord ? "ID word, " : "program word, ") << c.needed << " pulses";
        int pulses = 0;
        for (const auto& p : part.pulses()) pulses += p.address == (c.idWord ? 0x2000u : 0u);
        // A word that failed had every pulse it may take and no over-programming.
        if (!c.programs) {
            EXPECT_EQ(pulses, c.needed - 1) << c.idWord;
        }
    }
}

// The failures, each with its message and the lines idle afterwards.
TEST_F(DeviceCommands, FailuresAreReportedAndLeaveTheLinesIdle) {
    {
        auto& part = select<sim::EpromPic>("PIC16C74");
        part.setWeakCell(0x1A);
        SetProgramWord(0x1A, 0x3F7F);
        EXPECT_EQ(run(Id::Program), OpResult::Failed);
        ASSERT_FALSE(shownMessages().empty());
        EXPECT_EQ(lastMessage().line1, "Programming Failed ");
        EXPECT_EQ(lastMessage().line3, "1A 3F7F 3FFF");
        EXPECT_EQ(lastMessage().mode, kModeEscOnly);
        EXPECT_TRUE(linesIdle());
    }
    {
        select("PIC16C74");
        gDevice.MaxPulses = 0;
        SetProgramWord(5, 0x0123);
        EXPECT_EQ(run(Id::Program), OpResult::Failed);
        // No pulse was given: the read-back stands at its start value, one above the word.
        EXPECT_EQ(lastMessage().line3, "5 123 124");
        EXPECT_TRUE(linesIdle());
    }
    {
        sim::SimulatedPic& part = select("PIC16F84A");
        part.addReadFault(0x20);
        EXPECT_EQ(run(Id::Verify), OpResult::Failed);
        ASSERT_EQ(recordingFrontEnd().errorLists.size(), 1u);
        EXPECT_EQ(recordingFrontEnd().errorLists[0], (std::vector<std::string>{"020 3FFF 3FFE"}));
        EXPECT_TRUE(linesIdle());
    }
    {
        select("PIC12C508");
        for (int a = 0; a < 20; ++a) SetProgramWord(a, 0x0A00);
        EXPECT_EQ(run(Id::Verify), OpResult::Failed);
        EXPECT_TRUE(contains(reports(), "Too many Errors"));
        ASSERT_FALSE(recordingFrontEnd().errorLists.empty());
        const auto& list = recordingFrontEnd().errorLists.back();
        ASSERT_EQ(list.size(), 11u);
        EXPECT_EQ(list.front(), "000 A00 FFF");
        EXPECT_EQ(list.back(), "00A A00 FFF");
        EXPECT_TRUE(linesIdle());
    }
    {
        auto& part = select<sim::EpromPic>("PIC16C74");
        part.setProgramWord(0, 0x1234);
        part.setConfigWord(0x3F8F & 0x3FCF);  // code protection on
        SetProgramWord(0, 0x1234);
        EXPECT_EQ(run(Id::Verify), OpResult::Failed);
        EXPECT_FALSE(recordingFrontEnd().errorLists.empty());
        EXPECT_TRUE(linesIdle());
    }
}

TEST_F(DeviceCommands, HardwareFaultsStopTheCommandBeforeAnyDeviceAccess) {
    struct Case {
        const char* what;
        sim::StuckLine stuck;
        bool empty;
    } cases[] = {{"stuck high", sim::StuckLine::High, false},
                 {"stuck low", sim::StuckLine::Low, false}};
    for (const Case& c : cases) {
        sim::SimulatedPic& part = select("PIC16F84A");
        part.clearRecords();
        bench_->board().setStuckDataLine(c.stuck);
        EXPECT_EQ(run(Id::Program), OpResult::HardwareFault) << c.what;
        EXPECT_EQ(lastMessage().line1, "Hardware Fault");
        EXPECT_EQ(lastMessage().line2, "Check power, connections and port!");
        EXPECT_TRUE(part.commands().empty());
        EXPECT_TRUE(linesIdle());
    }
}

TEST_F(DeviceCommands, AnEmptySocketPassesTheHardwareCheckAndReadsAllOnes) {
    // The data line is pulled up from the switched supply, so with no part it follows Vdd and
    // data-out as the check expects; the part is first missed when a word reads back blank (a
    // part without a device ID: one with an ID is missed when it answers none).
    select("PIC16F84");
    bench_->board().insert(nullptr);
    EXPECT_EQ(run(Id::BlankCheck), OpResult::Ok);
    EXPECT_EQ(reports(), std::vector<std::string>{"Device Blank "});
    loadHex("eeprom84_8.hex");
    EXPECT_EQ(run(Id::Program), OpResult::Failed);
    ASSERT_FALSE(shownMessages().empty());
    const ShownMessage failed = lastMessage();
    // Address, the image's first word (bsf STATUS,RP0) and what came back.
    EXPECT_EQ(failed.line1, "Programming Failed ");
    EXPECT_EQ(failed.line3, "0 1683 3FFF");
    EXPECT_TRUE(linesIdle());
}

TEST_F(DeviceCommands, FrameOrderAndRefusals) {
    auto& asked = recordingFrontEnd().asked;
    // Erase on a part without EEPROM does nothing at all, not even the picture.
    select("PIC16C74");
    EXPECT_EQ(run(Id::Erase), OpResult::Unsupported);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(shownMessages().empty());

    // Program asks about code protection before the hardware check, Program fuses after it.
    select("PIC16C74");
    gImage.ConfigWord = 0x3F8F & 0x3FCF;
    bench_->board().setStuckDataLine(sim::StuckLine::High);
    EXPECT_EQ(run(Id::Program), OpResult::HardwareFault);
    EXPECT_EQ(asked, (std::vector<std::string>{"insert:PIC16C74", "codeProtect"}));
    asked.clear();
    EXPECT_EQ(run(Id::ProgramFuses), OpResult::HardwareFault);
    EXPECT_EQ(asked, (std::vector<std::string>{"insert:PIC16C74"}));
    EXPECT_TRUE(keyEventsEnabled());

    // A cancelled prompt ends the command with no device access.
    sim::SimulatedPic& part = select("PIC16F84A");
    part.clearRecords();
    recordingFrontEnd().promptAnswers = {PromptAnswer{true, true}};
    EXPECT_EQ(run(Id::Read), OpResult::Cancelled);
    EXPECT_TRUE(part.trace().empty());

    // The picture stays away once its option box was cleared, and the adaptor shows for the
    // PIC14000.
    recordingFrontEnd().clear();
    recordingFrontEnd().promptAnswers = {PromptAnswer{false, false}};
    run(Id::BlankCheck);
    run(Id::BlankCheck);
    EXPECT_EQ(asked, (std::vector<std::string>{"insert:PIC16F84A"}));
    gSettings.ShowPositionWindow = 0;
    select("PIC14000");
    ShowInsertPrompt = true;
    run(Id::BlankCheck);
    EXPECT_TRUE(asked.empty());
    gSettings.ShowPositionWindow = 1;
    run(Id::BlankCheck);
    EXPECT_EQ(asked, (std::vector<std::string>{"insert:PIC14000:adaptor"}));

    // A family this programmer cannot program is refused (the simulator has no such part).
    gDevice.Name = "PIC16C54";
    SelectDevice(kSelectByName);
    ASSERT_EQ(gDevice.Name, "PIC16C54");
    EXPECT_EQ(run(Id::Read), OpResult::Unsupported);
    EXPECT_EQ(lastMessage().line1, "Sorry, for this device");
    EXPECT_TRUE(keyEventsEnabled());
}

TEST_F(DeviceCommands, ACommandDoesNotStartInsideAnother) {
    select("PIC16F84A");
    OpResult inner = OpResult::Ok;
    // The recorder's picture answer runs inside the first command.
    struct Reentering : RecordingFrontEnd {
        OpResult* inner;
        PromptAnswer insertPrompt(const InsertPicture&) override {
            *inner = runDeviceCommand(DeviceCommandId::Read);
            return {};
        }
    } frontEnd;
    frontEnd.inner = &inner;
    FrontEndScope scope(frontEnd);
    EXPECT_EQ(run(Id::BlankCheck), OpResult::Ok);
    EXPECT_EQ(inner, OpResult::Cancelled);
}

TEST_F(DeviceCommands, RangeProtectionCoversTheUpperHalfOnly) {
    auto& part = select<sim::EpromPic>("PIC16C64A");  // 2048 words, CP1:CP0 pairs
    part.setProgramWord(0x100, 0x1555);
    part.setProgramWord(0x500, 0x1555);
    part.setConfigWord(0x3FFF & ~0x1510);  // CP1:CP0 = 10 in every pair: the upper half
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    EXPECT_EQ(GetProgramWord(0x100), 0x1555);
    EXPECT_NE(GetProgramWord(0x500), 0x1555);
}

}  // namespace
}  // namespace tolmak::testing

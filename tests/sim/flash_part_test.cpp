#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "link/serial_protocol.h"
#include "sim/flash_pic.h"
#include "sim/part_faults.h"
#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using testing::noted;
using testing::rulesOf;

// The flash families' own commands, beside those the older parts share with them.
constexpr int kEndProgrammingAG = 10;
constexpr int kEndProgrammingDEF = 23;
constexpr int kRowErase = 17;
constexpr int kChipErase = 31;
constexpr int kNoEnd = -1;

void increment(int times = 1) {
    for (int i = 0; i < times; ++i) SendCommand(kCmdIncrementAddress);
}

std::uint16_t read(int readCommand = kCmdReadProgramData) {
    SendCommand(readCommand);
    FineWait(1);
    return ReadWord();
}

void load(int command, std::uint16_t word) {
    SendCommand(command);
    LoadWord(word);
}

// A begin command, its wait, and the end command where the write is externally timed (with the
// discharge time after it).
void program(int beginCommand, int endCommand, int waitUnits) {
    SendCommand(beginCommand);
    CoarseWait(waitUnits);
    if (endCommand != kNoEnd) {
        SendCommand(endCommand);
        FineWait(150);
    }
}

// The programming voltage on MCLR first, the supply after it.
void powerUpVppFirst() {
    const auto vppOnly =
        static_cast<std::uint8_t>(gHardware.StateClk0Data0 - gHardware.VddOn + gHardware.VddOff);
    writeLines(vppOnly);
    CoarseWait(1);
    writeLines(gHardware.StateClk0Data0);
    CoarseWait(7);
}

std::uint16_t readConfigLocation(int offset) {
    load(kCmdLoadConfiguration, 0x3FFF);
    increment(offset);
    return read();
}

class FlashPart : public ::testing::Test {
  protected:
    sim::FlashPic& insert(const std::string& name, const std::string& options = "") {
        bench.board().clearTrace();
        auto& part = bench.insert<sim::FlashPic>(name);
        sim::PartFaults faults;
        std::string error;
        EXPECT_TRUE(sim::parsePartFaults(options, faults, error)) << error;
        sim::applyPartFaults(part, faults);
        bench.initPort();
        return part;
    }
    testing::SimBench bench;
};

// What each part answers as it leaves the factory: its device ID, the configuration word as it
// reads (unimplemented bits 0, the bandgap bits of the PIC12F629 family), the word at 2008h
// (CONFIG2 of the PIC16F87/88, the calibration word of the PIC12F683 family) and its last program
// word (the RETLW of the PIC12F629 family).
struct FactoryCase {
    const char* part;
    std::uint16_t deviceId;
    std::uint16_t config;
    std::uint16_t at2008;
    std::uint16_t lastWord;
};

constexpr std::uint16_t kRetlw = sim::kFactoryCalibration14;
constexpr std::uint16_t kCalib = sim::kFactoryCalibrationWord;

const FactoryCase kFactory[] = {
    {"PIC12F629", 0x0F81, 0x21FF, 0x3FFF, kRetlw},  {"PIC12F675", 0x0FC3, 0x21FF, 0x3FFF, kRetlw},
    {"PIC16F630", 0x10C2, 0x21FF, 0x3FFF, kRetlw},  {"PIC16F676", 0x10E4, 0x21FF, 0x3FFF, kRetlw},
    {"PIC16F627A", 0x1041, 0x21FF, 0x3FFF, 0x3FFF}, {"PIC16F628A", 0x1062, 0x21FF, 0x3FFF, 0x3FFF},
    {"PIC16F648A", 0x1106, 0x21FF, 0x3FFF, 0x3FFF}, {"PIC16F627", 0x07A3, 0x3DFF, 0x3FFF, 0x3FFF},
    {"PIC16F628", 0x07C1, 0x3DFF, 0x3FFF, 0x3FFF},  {"PIC16F87", 0x0725, 0x3FFF, 0x0003, 0x3FFF},
    {"PIC16F88", 0x0762, 0x3FFF, 0x0003, 0x3FFF},   {"PIC16F873A", 0x0E47, 0x2FCF, 0x3FFF, 0x3FFF},
    {"PIC16F874A", 0x0E63, 0x2FCF, 0x3FFF, 0x3FFF}, {"PIC16F876A", 0x0E01, 0x2FCF, 0x3FFF, 0x3FFF},
    {"PIC16F877A", 0x0E24, 0x2FCF, 0x3FFF, 0x3FFF}, {"PIC16F818", 0x04C2, 0x3FFF, 0x3FFF, 0x3FFF},
    {"PIC16F819", 0x04E6, 0x3FFF, 0x3FFF, 0x3FFF},  {"PIC12F683", 0x0463, 0x0FFF, kCalib, 0x3FFF},
    {"PIC16F684", 0x1085, 0x0FFF, kCalib, 0x3FFF},  {"PIC16F688", 0x1181, 0x0FFF, kCalib, 0x3FFF},
    {"PIC16F631", 0x1422, 0x0FFF, kCalib, 0x3FFF},  {"PIC16F677", 0x1444, 0x0FFF, kCalib, 0x3FFF},
    {"PIC16F685", 0x04A3, 0x0FFF, kCalib, 0x3FFF},  {"PIC16F687", 0x1326, 0x0FFF, kCalib, 0x3FFF},
    {"PIC16F689", 0x1342, 0x0FFF, kCalib, 0x3FFF},  {"PIC16F690", 0x1401, 0x0FFF, kCalib, 0x3FFF},
};

TEST_F(FlashPart, EveryPartAnswersItsDeviceIdAndFactoryCalibrationEnteredEitherWay) {
    for (const FactoryCase& c : kFactory) {
        auto& part = insert(c.part);
        for (const bool vppFirst : {true, false}) {
            vppFirst ? powerUpVppFirst() : PowerUp();
            // The OSCCAL word read through the protocol; the other parts' last words directly.
            if (part.family().oscillatorCalibration) {
                increment(static_cast<int>(part.programWords() - 1));
                EXPECT_EQ(read(), c.lastWord) << c.part;
            }
            EXPECT_EQ(readConfigLocation(6), c.deviceId) << c.part << " vpp first " << vppFirst;
            increment();
            EXPECT_EQ(read(), c.config) << c.part;
            increment();
            EXPECT_EQ(read(), c.at2008) << c.part;
            PowerDown();
        }
        EXPECT_EQ(part.programWord(part.programWords() - 1), c.lastWord) << c.part;
        EXPECT_TRUE(part.violations().empty()) << c.part << ": " << rulesOf(part).front();
    }
}

// PGM held high while the programming-voltage line is on: the board takes MCLR to Vdd, and only
// a part with its LVP bit set takes that as an entry.
TEST_F(FlashPart, ALowVoltageEntryIsTakenOnlyWithTheLvpBitSet) {
    const struct {
        const char* part;
        bool lvpBitSet;
        bool broken;
    } cases[] = {
        {"PIC16F628A", true, false}, {"PIC16F628A", false, true}, {"PIC16F88", true, false},
        {"PIC16F819", false, true},  {"PIC16F877A", true, false}, {"PIC12F675", true, true},
    };
    for (const auto& c : cases) {
        auto& part = insert(c.part);
        if (!c.lvpBitSet) part.setConfigWord(part.configWord() & ~0x0080);
        gLowVoltage = true;
        bench.board().setPgm(true);
        PowerUp();
        EXPECT_EQ(readConfigLocation(6) & 0x3FE0, part.spec().deviceId & 0x3FE0) << c.part;
        PowerDown();
        bench.board().setPgm(false);
        gLowVoltage = false;
        const auto rules = rulesOf(part);
        const bool broke =
            std::find(rules.begin(), rules.end(),
                      "low-voltage entry into a part with its LVP bit clear") != rules.end();
        EXPECT_EQ(broke, c.broken) << c.part << " LVP " << c.lvpBitSet;
        EXPECT_EQ(rules.size(), c.broken ? 1u : 0u) << c.part;
    }
}

TEST_F(FlashPart, APartRunningItsProgramIgnoresASupplyFirstEntryButNotAVppFirstOne) {
    // Every family with an MCLR enable bit; the PIC16F87xA have none and always enter.
    for (const char* name : {"PIC12F675", "PIC16F628A", "PIC16F628", "PIC16F88", "PIC16F819",
                             "PIC16F690", "PIC16F877A"}) {
        auto& part = insert(name, "intosc-nomclr");
        const bool runs = std::string(name) != "PIC16F877A";
        EXPECT_EQ(part.runsOnSupply(), runs) << name;
        PowerUp();
        EXPECT_EQ(readConfigLocation(6), runs ? 0x3FFF : part.spec().deviceId) << name;
        PowerDown();
        EXPECT_EQ(rulesOf(part), runs ? std::vector<std::string>{"supply first into a part that "
                                                                 "runs its program"}
                                      : std::vector<std::string>{})
            << name;
        part.clearRecords();
        powerUpVppFirst();
        EXPECT_EQ(readConfigLocation(6), part.spec().deviceId) << name;
        PowerDown();
        EXPECT_TRUE(part.violations().empty()) << name;
    }
    // With the power-up timer on, the part is still in reset when the programming voltage rises.
    auto& part = insert("PIC12F675", "intosc-nomclr");
    part.setConfigWord(part.configWord() & ~0x0010);
    PowerUp();
    EXPECT_EQ(readConfigLocation(6), part.spec().deviceId);
    PowerDown();
    EXPECT_TRUE(part.violations().empty());
}

struct RefusedCase {
    const char* part;
    int command;
};

class RefusedCommand : public FlashPart, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCommand, ACommandOutsideTheFamilyIsABrokenRuleAndDoesNothing) {
    const RefusedCase& c = GetParam();
    auto& part = insert(c.part);
    part.setProgramWord(0, 0x0123);
    powerUpVppFirst();
    load(kCmdLoadConfiguration, 0x3FFF);
    load(kCmdLoadProgramData, 0x0000);
    SendCommand(c.command);
    CoarseWait(25);
    PowerDown();
    ASSERT_EQ(rulesOf(part), std::vector<std::string>{"command not accepted by this part"});
    EXPECT_EQ(part.violations().front().measured, static_cast<std::uint64_t>(c.command));
    EXPECT_EQ(part.programWord(0), 0x0123);
    EXPECT_NE(part.configWord(), 0x0000);
}

// Programming only and the other end command on the PIC16F62xA; chip erase where only bulk
// erases exist; the erase setup commands outside the PIC16F627/628; row erase outside the
// PIC12F683 family; each family's end command on the families that use the other one or none.
INSTANTIATE_TEST_SUITE_P(Families, RefusedCommand,
                         ::testing::Values(RefusedCase{"PIC12F675", kChipErase},
                                           RefusedCase{"PIC12F675", kEndProgrammingDEF},
                                           RefusedCase{"PIC16F628A", kCmdBeginProgrammingOnly},
                                           RefusedCase{"PIC16F628A", kEndProgrammingAG},
                                           RefusedCase{"PIC16F628", kEndProgrammingDEF},
                                           RefusedCase{"PIC16F628", kChipErase},
                                           RefusedCase{"PIC16F88", kEndProgrammingAG},
                                           RefusedCase{"PIC16F88", kCmdClearProtection1},
                                           RefusedCase{"PIC16F877A", kRowErase},
                                           RefusedCase{"PIC16F819", kCmdClearProtection2},
                                           RefusedCase{"PIC16F690", kChipErase},
                                           RefusedCase{"PIC16F690", kEndProgrammingDEF}),
                         [](const auto& info) {
                             return testing::caseName(std::string(info.param.part) + " command " +
                                                          std::to_string(info.param.command),
                                                      info.index);
                         });

// A write of program and data memory with one of the family's begin commands.
struct WriteCase {
    const char* part;
    int beginCommand;
    int endCommand;
    int waitUnits;      // for a block of program memory
    int dataWaitUnits;  // for a data byte
};

class BufferWrite : public FlashPart, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(BufferWrite, AFullBlockIsWrittenOnceAndAPartialOneTakesWhatTheLatchesHold) {
    const WriteCase& c = GetParam();
    auto& part = insert(c.part);
    const int n = static_cast<int>(part.family().latches);
    std::vector<std::uint16_t> words;
    for (int k = 0; k < n; ++k) words.push_back(static_cast<std::uint16_t>(0x0100 + 0x11 * k));
    powerUpVppFirst();
    // The second block, full: loads with increments between, the counter on the block at begin.
    increment(n);
    for (int k = 0; k < n; ++k) {
        if (k > 0) increment();
        load(kCmdLoadProgramData, words[k]);
    }
    program(c.beginCommand, c.endCommand, c.waitUnits);
    increment();
    // The third: one word loaded, the other latches still holding the second block's words.
    load(kCmdLoadProgramData, 0x0AAA);
    program(c.beginCommand, c.endCommand, c.waitUnits);
    increment(n);
    // The fourth: one word padded with blank words.
    for (int k = 0; k < n; ++k) {
        if (k > 0) increment();
        load(kCmdLoadProgramData, k == 0 ? 0x0555 : 0x3FFF);
    }
    program(c.beginCommand, c.endCommand, c.waitUnits);
    PowerDown();
    powerUpVppFirst();
    increment(3);
    load(kCmdLoadDataMemory, 0x00A5);
    program(c.beginCommand, c.endCommand, c.dataWaitUnits);
    EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 0xA5);
    PowerDown();

    EXPECT_TRUE(part.violations().empty()) << rulesOf(part).front();
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(part.programWord(k), 0x3FFF) << k;
        EXPECT_EQ(part.programWord(n + k), words[k]) << k;
        EXPECT_EQ(part.programWord(2 * n + k), k == 0 ? 0x0AAA : words[k]) << k;
        EXPECT_EQ(part.programWord(3 * n + k), k == 0 ? 0x0555 : 0x3FFF) << k;
    }
    EXPECT_EQ(part.programWord(4 * n), 0x3FFF);
    EXPECT_EQ(part.dataByte(3), 0xA5);
    EXPECT_EQ(part.dataByte(2), 0xFF);
}

// Each family's begin commands with the longest time its document gives: internally timed ones
// waited out, externally timed ones ended after it.
INSTANTIATE_TEST_SUITE_P(
    Families, BufferWrite,
    ::testing::Values(WriteCase{"PIC12F675", kCmdBeginProgramming, kNoEnd, 4, 7},
                      WriteCase{"PIC12F675", kCmdBeginProgrammingOnly, kEndProgrammingAG, 3, 7},
                      WriteCase{"PIC16F628A", kCmdBeginProgramming, kNoEnd, 5, 7},
                      WriteCase{"PIC16F628", kCmdBeginProgramming, kNoEnd, 15, 15},
                      WriteCase{"PIC16F628", kCmdBeginProgrammingOnly, kNoEnd, 9, 9},
                      WriteCase{"PIC16F88", kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2, 2},
                      WriteCase{"PIC16F88", kCmdBeginProgramming, kEndProgrammingDEF, 2, 2},
                      WriteCase{"PIC16F877A", kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2, 2},
                      WriteCase{"PIC16F877A", kCmdBeginProgramming, kNoEnd, 5, 5},
                      WriteCase{"PIC16F819", kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2, 2},
                      WriteCase{"PIC16F690", kCmdBeginProgramming, kNoEnd, 4, 7},
                      WriteCase{"PIC16F690", kCmdBeginProgrammingOnly, kEndProgrammingAG, 7, 7}),
    [](const auto& info) {
        return testing::caseName(
            std::string(info.param.part) + " command " + std::to_string(info.param.beginCommand),
            info.index);
    });

TEST_F(FlashPart, ProgrammingOnlyClearsBitsWhileTheErasingBeginRewritesTheBlock) {
    auto& part = insert("PIC16F877A");
    for (std::uint32_t a = 0; a < 8; ++a) part.setProgramWord(a, 0x0F0F);
    powerUpVppFirst();
    load(kCmdLoadProgramData, 0x00FF);
    program(kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2);
    EXPECT_EQ(read(), 0x000F);
    load(kCmdLoadProgramData, 0x00FF);
    program(kCmdBeginProgramming, kNoEnd, 5);
    EXPECT_EQ(read(), 0x00FF);
    PowerDown();
    // The latches not loaded since entry are blank: the rest of the block is erased.
    EXPECT_EQ(part.programWord(1), 0x3FFF);
    EXPECT_TRUE(part.violations().empty()) << rulesOf(part).front();
}

struct TimingCase {
    const char* part;
    int beginCommand;
    int endCommand;
    int waitFineUnits;  // before the end command or the next read
    bool landed;
    const char* rule;
};

class WriteTime : public FlashPart, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(WriteTime, AWriteCutShortOfItsLongestTimeBreaksTheRule) {
    const TimingCase& c = GetParam();
    auto& part = insert(c.part);
    powerUpVppFirst();
    load(kCmdLoadProgramData, 0x0123);
    SendCommand(c.beginCommand);
    FineWait(c.waitFineUnits);
    if (c.endCommand != kNoEnd) {
        SendCommand(c.endCommand);
        CoarseWait(1);
    }
    EXPECT_EQ(read(), c.landed ? 0x0123 : 0x3FFF);
    CoarseWait(4);
    PowerDown();
    EXPECT_EQ(part.programWord(0), c.landed ? 0x0123 : 0x3FFF);
    // Every clock inside a self-timed cycle counts; the other rules are broken once.
    ASSERT_FALSE(part.violations().empty());
    for (const std::string& rule : rulesOf(part)) EXPECT_EQ(rule, c.rule);
}

// 12F675 begin: typical 1.5 ms, longest 3 ms; 16F88 programming only: 0.5 ms, at least 1 ms
// before its end; a command other than the end while a write waits for it loses the write.
INSTANTIATE_TEST_SUITE_P(
    Families, WriteTime,
    ::testing::Values(TimingCase{"PIC12F675", kCmdBeginProgramming, kNoEnd, 2400, true,
                                 "clock during a self-timed cycle"},
                      TimingCase{"PIC16F88", kCmdBeginProgrammingOnly, kEndProgrammingDEF, 800,
                                 true, "programming ended before the longest programming time"},
                      TimingCase{"PIC16F88", kCmdBeginProgrammingOnly, kEndProgrammingDEF, 300,
                                 false, "programming ended before the longest programming time"},
                      TimingCase{"PIC16F88", kCmdBeginProgrammingOnly, kCmdIncrementAddress, 2400,
                                 false, "command before end programming"}),
    [](const auto& info) { return testing::caseName(info.param.part, info.index); });

TEST_F(FlashPart, TheSlowestPartNeedsTheLongestTimeAnExternallyTimedWriteIsGiven) {
    auto& part = insert("PIC16F88", "slow");
    powerUpVppFirst();
    load(kCmdLoadProgramData, 0x0123);
    SendCommand(kCmdBeginProgrammingOnly);
    FineWait(1100);  // past the typical time, short of the longest
    SendCommand(kEndProgrammingDEF);
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x3FFF);
    EXPECT_TRUE(noted(part, "programming ended too early: the cells kept their old contents"));
}

enum class Erase {
    BulkAtConfig,       // load configuration, bulk erases that start by themselves
    BulkAtCalibration,  // the same with the counter on 2008h
    BulkWithBegin,      // load, bulk erase, begin (and end where externally timed) for each memory
    Chip,               // load configuration, chip erase
    Setup,              // at the configuration word: setup 1, setup 2, begin
};

void erase(Erase kind, int endCommand, int waitUnits) {
    powerUpVppFirst();
    switch (kind) {
        case Erase::BulkAtConfig:
        case Erase::BulkAtCalibration:
            load(kCmdLoadConfiguration, 0x3FFF);
            if (kind == Erase::BulkAtCalibration) increment(8);
            SendCommand(kCmdBulkEraseProgram);
            CoarseWait(waitUnits);
            SendCommand(kCmdBulkEraseData);
            CoarseWait(waitUnits);
            break;
        case Erase::BulkWithBegin:
            load(kCmdLoadConfiguration, 0x3FFF);
            load(kCmdLoadProgramData, 0x3FFF);
            SendCommand(kCmdBulkEraseProgram);
            program(kCmdBeginProgramming, endCommand, waitUnits);
            load(kCmdLoadDataMemory, 0x3FFF);
            SendCommand(kCmdBulkEraseData);
            program(kCmdBeginProgramming, endCommand, waitUnits);
            break;
        case Erase::Chip:
            load(kCmdLoadConfiguration, 0x3FFF);
            SendCommand(kChipErase);
            CoarseWait(waitUnits);
            break;
        case Erase::Setup:
            load(kCmdLoadConfiguration, 0x3FFF);
            increment(7);
            SendCommand(kCmdClearProtection1);
            SendCommand(kCmdClearProtection2);
            SendCommand(kCmdBeginProgramming);
            CoarseWait(waitUnits);
            break;
    }
    PowerDown();
}

struct EraseCase {
    const char* part;
    Erase kind;
    int endCommand;
    int waitUnits;
    std::uint16_t config;  // the configuration before the erase (code protection where on)
    bool erases;
    bool keepsCalibration;  // the word at 2008h of the PIC12F683 family
    bool keepsData;
};

class PartErase : public FlashPart, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(PartErase, TheFamilysEraseClearsWhatTheRealPartClears) {
    const EraseCase& c = GetParam();
    auto& part = insert(c.part);
    for (std::uint32_t a = 0; a < part.programWords(); a += 7) part.setProgramWord(a, 0x0101);
    part.setProgramWord(part.programWords() - 1, 0x0202);
    part.setDataByte(5, 0x11);
    part.setIdWord(0, 0x0003);
    part.setConfigWord(c.config);
    const std::uint16_t factory = part.calibrationWord();
    erase(c.kind, c.endCommand, c.waitUnits);
    EXPECT_TRUE(part.violations().empty()) << rulesOf(part).front();
    EXPECT_EQ(part.programWord(0), c.erases ? 0x3FFF : 0x0101);
    EXPECT_EQ(part.programWord(part.programWords() - 1), c.erases ? 0x3FFF : 0x0202);
    EXPECT_EQ(part.idWord(0), c.erases ? 0x3FFF : 0x0003);
    EXPECT_EQ(part.configWord(),
              c.erases ? part.family().configMask : c.config & part.family().configMask);
    EXPECT_EQ(part.dataByte(5), c.keepsData ? 0x11 : 0xFF);
    EXPECT_EQ(part.calibrationWord(), c.keepsCalibration ? factory : 0x3FFF);
    EXPECT_EQ(noted(part, "bulk erase refused: code protected"), !c.erases);
}

// PIC12F675: the bulk erase takes the OSCCAL word and the bandgap bits with everything else, on a
// protected part too. PIC16F628A: the same. PIC16F628: the bulk erases under begin only while
// unprotected, the erase setup at the configuration word when protected (data memory too).
// PIC16F88, PIC16F877A, PIC16F819: chip erase whatever the protection, bulk erase under begin only
// while unprotected. PIC12F683 family: the bulk erase at 2000h keeps the calibration word, at
// 2008h erases it.
INSTANTIATE_TEST_SUITE_P(
    Families, PartErase,
    ::testing::Values(
        EraseCase{"PIC12F675", Erase::BulkAtConfig, kNoEnd, 7, 0x3FFF, true, true, false},
        EraseCase{"PIC12F675", Erase::BulkAtConfig, kNoEnd, 7, 0x3E7F, true, true, false},
        EraseCase{"PIC16F628A", Erase::BulkAtConfig, kNoEnd, 7, 0x1EFF, true, true, false},
        EraseCase{"PIC16F628", Erase::BulkWithBegin, kNoEnd, 6, 0x3FFF, true, true, false},
        EraseCase{"PIC16F628", Erase::BulkWithBegin, kNoEnd, 6, 0x02FF, false, true, true},
        EraseCase{"PIC16F628", Erase::Setup, kNoEnd, 22, 0x02FF, true, true, false},
        EraseCase{"PIC16F88", Erase::Chip, kNoEnd, 11, 0x1FFF, true, true, false},
        EraseCase{"PIC16F88", Erase::BulkWithBegin, kEndProgrammingDEF, 11, 0x3FFF, true, true,
                  false},
        EraseCase{"PIC16F877A", Erase::Chip, kNoEnd, 11, 0x1EFF, true, true, false},
        EraseCase{"PIC16F877A", Erase::BulkWithBegin, kNoEnd, 11, 0x1EFF, false, true, true},
        EraseCase{"PIC16F819", Erase::Chip, kNoEnd, 9, 0x1FFF, true, true, false},
        EraseCase{"PIC16F690", Erase::BulkAtConfig, kNoEnd, 7, 0x3FBF, true, true, false},
        EraseCase{"PIC16F690", Erase::BulkAtCalibration, kNoEnd, 7, 0x3FFF, true, false, false}),
    [](const auto& info) { return testing::caseName(info.param.part, info.index); });

TEST_F(FlashPart, CodeProtectionHidesBothMemoriesAndRefusesWritesButNotTheIds) {
    struct Case {
        const char* part;
        std::uint16_t config;  // code and data protection on
        std::uint32_t address;
        bool hidden;
    } cases[] = {{"PIC12F675", 0x3E7F, 0x10, true},  {"PIC16F628A", 0x1EFF, 0x10, true},
                 {"PIC16F628", 0x02FF, 0x10, true},  {"PIC16F628", 0x2AFF, 0x10, false},
                 {"PIC16F628", 0x2AFF, 0x410, true}, {"PIC16F88", 0x1EFF, 0x10, true},
                 {"PIC16F877A", 0x1EFF, 0x10, true}, {"PIC16F819", 0x1EFF, 0x10, true},
                 {"PIC16F690", 0x3F3F, 0x10, true}};
    for (const Case& c : cases) {
        auto& part = insert(c.part);
        part.setProgramWord(c.address, 0x1234);
        part.setDataByte(0, 0x5A);
        part.setIdWord(1, 0x0007);
        part.setConfigWord(c.config);
        powerUpVppFirst();
        EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 0x00) << c.part;
        increment(static_cast<int>(c.address));
        EXPECT_EQ(read(), c.hidden ? 0x0000 : 0x1234) << c.part;
        load(kCmdLoadProgramData, 0x0000);
        program(kCmdBeginProgramming,
                part.family().begin.external ? part.family().endCommand : kNoEnd, 15);
        EXPECT_EQ(readConfigLocation(1), 0x0007) << c.part;
        increment(5);
        EXPECT_EQ(read(), part.spec().deviceId) << c.part;
        PowerDown();
        EXPECT_EQ(part.programWord(c.address), c.hidden ? 0x1234 : 0x0000) << c.part;
        EXPECT_EQ(noted(part, "program write refused: code protected"), c.hidden) << c.part;
        EXPECT_TRUE(part.violations().empty()) << c.part << ": " << rulesOf(part).front();
    }
}

TEST_F(FlashPart, ThePic16F88HasASecondConfigurationWordAndNoPartTakesADeviceId) {
    auto& part = insert("PIC16F88");
    powerUpVppFirst();
    load(kCmdLoadConfiguration, 0x3FFF);
    increment(6);
    load(kCmdLoadProgramData, 0x0000);
    program(kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2);
    increment();
    load(kCmdLoadProgramData, 0x3F6F);
    program(kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2);
    increment();
    load(kCmdLoadProgramData, 0x3FFE);
    program(kCmdBeginProgrammingOnly, kEndProgrammingDEF, 2);
    EXPECT_EQ(read(), 0x0002);
    PowerDown();
    EXPECT_EQ(part.configWord(), 0x3F6F);
    EXPECT_EQ(part.config2Word(), 0x0002);
    EXPECT_TRUE(noted(part, "the device ID cannot be written"));
    EXPECT_TRUE(part.violations().empty()) << rulesOf(part).front();
}

TEST_F(FlashPart, AWeakCellAndAFailingConfigurationWriteKeepTheirOldContents) {
    auto& part = insert("PIC16F690", "weak=5,fusefail");
    powerUpVppFirst();
    increment(4);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) increment();
        load(kCmdLoadProgramData, 0x0100);
    }
    program(kCmdBeginProgramming, kNoEnd, 4);
    load(kCmdLoadConfiguration, 0x3FFF);
    increment(7);
    load(kCmdLoadProgramData, 0x30F4);
    program(kCmdBeginProgramming, kNoEnd, 4);
    PowerDown();
    EXPECT_EQ(part.programWord(4), 0x0100);
    EXPECT_EQ(part.programWord(5), 0x3FFF);
    EXPECT_EQ(part.programWord(6), 0x0100);
    EXPECT_EQ(part.configWord(), 0x0FFF);
    EXPECT_TRUE(noted(part, "configuration write did not take"));
}

TEST_F(FlashPart, TheRowEraseClearsSixteenWords) {
    auto& part = insert("PIC16F690");
    for (std::uint32_t a = 0; a < 64; ++a) part.setProgramWord(a, 0x0101);
    powerUpVppFirst();
    increment(20);
    SendCommand(kRowErase);
    CoarseWait(7);
    PowerDown();
    EXPECT_EQ(part.programWord(15), 0x0101);
    EXPECT_EQ(part.programWord(16), 0x3FFF);
    EXPECT_EQ(part.programWord(31), 0x3FFF);
    EXPECT_EQ(part.programWord(32), 0x0101);
    EXPECT_TRUE(part.violations().empty()) << rulesOf(part).front();
}

}  // namespace
}  // namespace tolmak

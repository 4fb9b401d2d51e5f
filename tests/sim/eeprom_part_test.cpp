#include <gtest/gtest.h>

#include <algorithm>

#include "link/serial_protocol.h"
#include "sim/eeprom_pic.h"
#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using testing::noted;
using testing::rulesOf;

// Loads a word with a load command and starts a write cycle, waiting the given coarse units.
void write(int loadCommand, std::uint16_t word, int writeCommand, int waitUnits) {
    SendCommand(loadCommand);
    LoadWord(word);
    SendCommand(writeCommand);
    CoarseWait(waitUnits);
}

std::uint16_t read(int readCommand) {
    SendCommand(readCommand);
    FineWait(1);
    return ReadWord();
}

void increment(int times = 1) {
    for (int i = 0; i < times; ++i) SendCommand(kCmdIncrementAddress);
}

class EepromPart : public ::testing::Test {
  protected:
    sim::EepromPic& insert(const std::string& name) {
        auto& part = bench.insert<sim::EepromPic>(name);
        bench.initPort();
        return part;
    }
    testing::SimBench bench;
};

struct CycleCase {
    const char* part;
    int writeCommand;
    int waitUnits;
    bool landed;  // the part has written the word when it is read back
    bool broken;  // the wait was shorter than the longest time the part may take
};

class WriteCycleTime : public EepromPart, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(WriteCycleTime, AClockBeforeTheLongestCycleTimeBreaksTheRule) {
    const CycleCase& c = GetParam();
    auto& part = insert(c.part);
    PowerUp();
    write(kCmdLoadProgramData, 0x0123, c.writeCommand, c.waitUnits);
    EXPECT_EQ(read(kCmdReadProgramData), c.landed ? 0x0123 : 0x3FFF);
    CoarseWait(25);  // the cycle ends before the part leaves programming mode
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x0123);
    EXPECT_EQ(!part.violations().empty(), c.broken);
    for (const auto& v : part.violations()) EXPECT_EQ(v.rule, "clock during a self-timed cycle");
}

// The PIC16F84A and PIC16F87x take 4 ms and at most 8 ms to erase and program, the older parts
// 10 ms and at most 20; the PIC16F87x programs only in 2 ms, at most 4 ms.
INSTANTIATE_TEST_SUITE_P(
    Cycles, WriteCycleTime,
    ::testing::Values(CycleCase{"PIC16F84A", kCmdBeginProgramming, 9, true, false},
                      CycleCase{"PIC16F84A", kCmdBeginProgramming, 8, true, true},
                      CycleCase{"PIC16F84A", kCmdBeginProgrammingOnly, 9, true, false},
                      CycleCase{"PIC16F84A", kCmdBeginProgrammingOnly, 3, false, true},
                      CycleCase{"PIC16F877", kCmdBeginProgramming, 9, true, false},
                      CycleCase{"PIC16F877", kCmdBeginProgramming, 5, true, true},
                      CycleCase{"PIC16F877", kCmdBeginProgrammingOnly, 5, true, false},
                      CycleCase{"PIC16F877", kCmdBeginProgrammingOnly, 2, false, true},
                      CycleCase{"PIC16C84", kCmdBeginProgramming, 22, true, false},
                      CycleCase{"PIC16C84", kCmdBeginProgramming, 20, true, true},
                      CycleCase{"PIC16F84", kCmdBeginProgramming, 11, true, true},
                      CycleCase{"PIC16F84", kCmdBeginProgramming, 10, false, true}),
    [](const auto& info) {
        return testing::caseName(std::string(info.param.part) + " command " +
                                     std::to_string(info.param.writeCommand) + " wait " +
                                     std::to_string(info.param.waitUnits),
                                 info.index);
    });

// Code protection on: the configuration word reads back as written in its low 7 bits only.
TEST_F(EepromPart, AProtectedConfigurationWordReadsBackInItsLowBitsOnly) {
    const struct {
        const char* part;
        std::uint16_t config, read;
    } cases[] = {{"PIC16F84", 0x3FF9, 0x3FF9},    // not protected: whole
                 {"PIC16F84", 0x000D, 0x000D},    // every CP bit programmed
                 {"PIC16F877", 0x3FCB, 0x004B},   // the CP pair at bits 5:4 programmed
                 {"PIC16F877", 0x1F3B, 0x003B}};  // the pair at bits 13:12 at 01
    for (const auto& c : cases) {
        auto& part = insert(c.part);
        part.setConfigWord(c.config);
        PowerUp();
        SendCommand(kCmdLoadConfiguration);
        LoadWord(0x3FFF);
        increment(7);
        EXPECT_EQ(read(kCmdReadProgramData), c.read) << c.part << " " << c.config;
        PowerDown();
        EXPECT_EQ(part.configWord(), c.config) << "the word itself is kept";
    }
}

TEST_F(EepromPart, TheFlashPartsAnswerTheirDeviceIdAt2006h) {
    struct Case {
        const char* part;
        std::uint16_t id;
    } cases[] = {{"PIC16F84A", 0x0564},
                 {"PIC16F870", 0x0D03},
                 {"PIC16F873", 0x0964},
                 {"PIC16F877", 0x09A7},
                 {"PIC16F84", 0x3FFF}};
    for (const Case& c : cases) {
        auto& part = insert(c.part);
        PowerUp();
        SendCommand(kCmdLoadConfiguration);
        LoadWord(0x3FFF);
        increment(6);
        EXPECT_EQ(read(kCmdReadProgramData), c.id) << c.part;
        PowerDown();
        EXPECT_TRUE(part.violations().empty()) << c.part;
    }
}

TEST_F(EepromPart, ProgrammingOnlyClearsBitsWhileEraseProgrammingRewritesTheWord) {
    auto& part = insert("PIC16F84A");
    PowerUp();
    write(kCmdLoadProgramData, 0x1234, kCmdBeginProgrammingOnly, 9);
    EXPECT_EQ(read(kCmdReadProgramData), 0x1234);
    write(kCmdLoadProgramData, 0x00FF, kCmdBeginProgrammingOnly, 9);
    EXPECT_EQ(read(kCmdReadProgramData), 0x0034);
    write(kCmdLoadProgramData, 0x00FF, kCmdBeginProgramming, 9);
    EXPECT_EQ(read(kCmdReadProgramData), 0x00FF);
    // Data memory: its own latch and read command, 8 bits, the upper bits of the frame released.
    write(kCmdLoadDataMemory, 0x3FA5, kCmdBeginProgramming, 9);
    EXPECT_EQ(read(kCmdReadDataMemory), 0x3FA5);
    EXPECT_EQ(part.dataByte(0), 0xA5);
    EXPECT_EQ(part.programWord(0), 0x00FF);
    PowerDown();
    EXPECT_TRUE(part.violations().empty());
}

TEST_F(EepromPart, ThePic16C84KnowsNoProgrammingOnlyCycle) {
    auto& part = insert("PIC16C84");
    PowerUp();
    write(kCmdLoadProgramData, 0x1234, kCmdBeginProgrammingOnly, 11);
    EXPECT_EQ(read(kCmdReadProgramData), 0x3FFF);
    PowerDown();
    EXPECT_TRUE(noted(part, "command not known to this part"));
}

TEST_F(EepromPart, OneCounterServesProgramAndDataMemory) {
    auto& part = insert("PIC16F84");
    for (std::uint32_t a = 0; a < 64; ++a) part.setDataByte(a, static_cast<std::uint8_t>(a * 3));
    part.setProgramWord(1023, 0x2AAA);
    PowerUp();
    increment(1023);
    EXPECT_EQ(read(kCmdReadProgramData), 0x2AAA);
    increment();  // past the last program word: data address 0 (the counter's low bits)
    EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 0);
    increment(5);
    EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 15);
    PowerDown();
    // Power-up puts the counter back at 0.
    PowerUp();
    EXPECT_EQ(read(kCmdReadProgramData), 0x3FFF);
    PowerDown();
}

TEST_F(EepromPart, TheConfigurationAreaIsReachedByLoadConfiguration) {
    auto& part = insert("PIC16F84A");
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    write(kCmdLoadProgramData, 0x0005, kCmdBeginProgramming, 9);  // ID location 0
    increment(7);
    write(kCmdLoadProgramData, 0x3FF9, kCmdBeginProgramming, 9);  // the configuration word
    EXPECT_EQ(read(kCmdReadProgramData), 0x3FF9);
    PowerDown();
    EXPECT_EQ(part.idWord(0), 0x0005);
    EXPECT_EQ(part.configWord(), 0x3FF9);
    EXPECT_EQ(part.programWord(0), 0x3FFF);
    EXPECT_TRUE(part.violations().empty());
}

TEST_F(EepromPart, CodeProtectionHidesProgramMemoryAndRefusesWrites) {
    auto& part = insert("PIC16F84A");
    part.setProgramWord(0, 0x2F05);
    part.setConfigWord(0x000F);  // CP bits programmed
    PowerUp();
    const std::uint16_t seen = read(kCmdReadProgramData);
    EXPECT_NE(seen, 0x2F05);
    EXPECT_EQ(seen, sim::scrambled14(0x2F05));
    write(kCmdLoadProgramData, 0x0000, kCmdBeginProgramming, 9);
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x2F05);
    EXPECT_TRUE(noted(part, "program write refused: code protected"));
}

TEST_F(EepromPart, DataProtectionOfThe16F87xHidesDataMemory) {
    auto& part = insert("PIC16F877");
    part.setDataByte(0, 0x5A);
    part.setConfigWord(0x3EFF);  // CPD programmed
    PowerUp();
    EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 0x00);
    PowerDown();
    part.setConfigWord(0x3FFF);
    PowerUp();
    EXPECT_EQ(read(kCmdReadDataMemory) & 0xFF, 0x5A);
    PowerDown();
}

// The bulk erase with the counter in the configuration area, as a programmer erases a part.
// Both bulk erases, each under its own begin programming, or both under one.
void bulkErase(bool underOneBegin = false) {
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    SendCommand(kCmdLoadProgramData);
    LoadWord(0x3FFF);
    SendCommand(kCmdLoadDataMemory);
    LoadWord(0x3FFF);
    if (!underOneBegin) {
        SendCommand(kCmdBulkEraseData);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(15);
    }
    SendCommand(kCmdBulkEraseProgram);
    if (underOneBegin) SendCommand(kCmdBulkEraseData);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(15);
    PowerDown();
}

// The clearing sequence: commands 1 and 7, then begin programming, at the configuration word.
void clearProtection() {
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    increment(7);
    SendCommand(kCmdClearProtection1);
    SendCommand(kCmdClearProtection2);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(12);
    PowerDown();
}

void fill(sim::EepromPic& part, std::uint16_t config) {
    for (std::uint32_t a = 0; a < part.programWords(); ++a) part.setProgramWord(a, 0x0100 + a);
    for (std::uint32_t a = 0; a < part.dataBytes(); ++a) part.setDataByte(a, 0x11);
    part.setConfigWord(config);
}

bool blank(const sim::EepromPic& part) {
    for (std::uint32_t a = 0; a < part.programWords(); ++a) {
        if (part.programWord(a) != 0x3FFF) return false;
    }
    for (std::uint32_t a = 0; a < part.dataBytes(); ++a) {
        if (part.dataByte(a) != 0xFF) return false;
    }
    return part.configWord() == 0x3FFF;
}

TEST_F(EepromPart, BulkEraseClearsAnUnprotectedPartButNotAProtectedOne) {
    auto& part = insert("PIC16F84A");
    fill(part, 0x3FF3);
    bulkErase();
    EXPECT_TRUE(blank(part));
    fill(part, 0x0003);  // code-protected
    bulkErase();
    EXPECT_EQ(part.programWord(5), 0x0105);
    EXPECT_TRUE(noted(part, "bulk erase refused: code protected"));
    EXPECT_TRUE(part.violations().empty()) << part.violations().front().rule;
    // What the part does with both under one begin programming is not specified.
    fill(part, 0x3FF3);
    bulkErase(true);
    EXPECT_EQ(rulesOf(part), std::vector<std::string>{
                                 "both bulk erases under one begin programming (not specified)"});
}

TEST_F(EepromPart, TheClearingSequenceErasesEverythingCodeProtectionIncluded) {
    // Its wait of 12 coarse units (11 ms) outlasts a typical cycle of every part, but not the
    // longest cycle of the older ones.
    for (const auto& [name, broken] : {std::pair{"PIC16C84", true},
                                       {"PIC16F84", true},
                                       {"PIC16F84A", false},
                                       {"PIC16F877", false}}) {
        auto& part = insert(name);
        fill(part, 0x0000);
        clearProtection();
        EXPECT_TRUE(blank(part)) << name;
        EXPECT_EQ(rulesOf(part).size(), broken ? 1u : 0u) << name;
        if (broken) {
            EXPECT_EQ(rulesOf(part)[0], "programming mode left during a self-timed cycle") << name;
        }
    }
}

TEST_F(EepromPart, TheRomPartsKeepTheirProgramMemory) {
    auto& part = insert("PIC16CR84");
    part.setProgramWord(0, 0x0ABC);
    clearProtection();
    EXPECT_EQ(part.programWord(0), 0x0ABC);
    EXPECT_EQ(part.configWord(), 0x3FFF);
    PowerUp();
    write(kCmdLoadProgramData, 0x0000, kCmdBeginProgramming, 22);
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x0ABC);
    EXPECT_TRUE(noted(part, "program write refused: program memory is ROM"));
}

TEST_F(EepromPart, TheClearingSequenceAfterADataLoadClearsDataMemoryOnly) {
    auto& part = insert("PIC16F84A");
    fill(part, 0x3FFF);
    PowerUp();
    CoarseWait(100);
    SendCommand(kCmdLoadDataMemory);
    LoadWord(0x3FFF);
    SendCommand(kCmdClearProtection1);
    SendCommand(kCmdClearProtection2);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(12);
    PowerDown();
    EXPECT_EQ(part.dataByte(10), 0xFF);
    EXPECT_EQ(part.programWord(10), 0x010A);
    // Commands 1 and 7 must come together: 1, 6, 7 arms nothing.
    fill(part, 0x0000);
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    increment(6);
    SendCommand(kCmdClearProtection1);
    increment();
    SendCommand(kCmdClearProtection2);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(12);
    PowerDown();
    EXPECT_EQ(part.programWord(10), 0x010A);
}

TEST_F(EepromPart, LeavingProgrammingModeDuringAWriteLosesTheWrite) {
    auto& part = insert("PIC16F84");
    PowerUp();
    SendCommand(kCmdLoadProgramData);
    LoadWord(0x0042);
    SendCommand(kCmdBeginProgramming);
    PowerDown();  // Vpp drops long before 8 ms
    EXPECT_EQ(part.programWord(0), 0x3FFF);
    EXPECT_EQ(rulesOf(part),
              (std::vector<std::string>{"programming mode left during a self-timed cycle"}));
}

}  // namespace
}  // namespace tolmak

#include <gtest/gtest.h>

#include <algorithm>

#include "link/serial_protocol.h"
#include "sim/eprom_pic.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using testing::noted;
using testing::rulesOf;

std::uint16_t read() {
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    return ReadWord();
}

// Pulses a word until it reads back (at most `limit` pulses), then gives `extra` pulses per pulse
// it took; returns the pulses it took, or 0 when it never read back.
int programWithPulses(std::uint16_t word, std::uint16_t mask, int limit, int extra) {
    int f = 0;
    std::uint16_t back = static_cast<std::uint16_t>(word + 1);
    while (f < limit && back != word) {
        ProgramWord(word);
        back = static_cast<std::uint16_t>(read() & mask);
        ++f;
    }
    if (back != word) return 0;
    for (int i = 0; i < extra * f; ++i) ProgramWord(word);
    return f;
}

class EpromPart : public ::testing::Test {
  protected:
    sim::EpromPic& insert(const std::string& name) {
        auto& part = bench.insert<sim::EpromPic>(name);
        bench.initPort();
        return part;
    }
    testing::SimBench bench;
};

TEST_F(EpromPart, BitsOnlyEverGoFromOneToZero) {
    auto& part = insert("PIC16C73A");
    PowerUp();
    EXPECT_EQ(programWithPulses(0x1234, 0x3FFF, 25, 3), 2);
    // Programming ones over zeros leaves the zeros: the word becomes the AND of both.
    ProgramWord(0x3F0F);
    ProgramWord(0x3F0F);
    EXPECT_EQ(read(), 0x1204);
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x1204);
}

TEST_F(EpromPart, AWordNeedsItsOverProgrammingPulses) {
    auto& part = insert("PIC16C73A");
    PowerUp();
    ASSERT_EQ(programWithPulses(0x0001, 0x3FFF, 25, 3), 2);  // 3N further pulses: enough
    SendCommand(kCmdIncrementAddress);
    ASSERT_EQ(programWithPulses(0x0002, 0x3FFF, 25, 2), 2);  // 2N: too few
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    ASSERT_EQ(part.violations().size(), 1u);
    EXPECT_EQ(part.violations()[0].rule, "too few over-programming pulses");
    EXPECT_EQ(part.violations()[0].measured, 4u);
    EXPECT_EQ(part.violations()[0].limit, 6u);
    EXPECT_EQ(part.violations()[0].address, 1u);
}

TEST_F(EpromPart, ThePic12C5xxNeedsElevenTimesTheOverProgramming) {
    auto& part = insert("PIC12C508");
    PowerUp();
    SendCommand(kCmdIncrementAddress);  // from the configuration word to address 0
    ASSERT_EQ(programWithPulses(0x0A5A, 0x0FFF, 8, 11), 2);
    SendCommand(kCmdIncrementAddress);
    ASSERT_EQ(programWithPulses(0x0A5A, 0x0FFF, 8, 3), 2);
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    EXPECT_EQ(rulesOf(part), (std::vector<std::string>{"too few over-programming pulses"}));
}

TEST_F(EpromPart, APulseShorterThanThePartsPulseWidthDoesNotProgram) {
    // The pulse runs from the latch of begin programming to the first clock of end programming:
    // the clocks of end programming itself do not lengthen it. Waits in fine units (0.838 us).
    struct Case {
        int wait;
        bool tooShort;
    } cases[] = {{0, true}, {40, true}, {60, true}, {110, false}};
    for (const Case& c : cases) {
        auto& part = insert("PIC16C71");
        part.setPulsesNeeded(1);
        PowerUp();
        SendCommand(kCmdLoadProgramData);
        LoadWord(0x0000);
        SendCommand(kCmdBeginProgramming);
        if (c.wait > 0) FineWait(c.wait);
        SendCommand(kCmdEndProgramming);
        EXPECT_EQ(read(), c.tooShort ? 0x3FFF : 0x0000) << c.wait;
        PowerDown();
        const std::size_t pulses = part.pulses().size();
        // The word gets no over-programming here, so only the pulse rule is looked at.
        const auto rules = rulesOf(part);
        EXPECT_EQ(std::count(rules.begin(), rules.end(), "programming pulse too short"),
                  c.tooShort ? 1 : 0)
            << c.wait;
        ASSERT_EQ(pulses, 1u);
        EXPECT_EQ(part.pulses()[0].lengthNs < part.spec().minPulseNs, c.tooShort) << c.wait;
    }
}

TEST_F(EpromPart, CellsThatNeedMorePulsesThanTheLimitNeverReadBack) {
    auto& part = insert("PIC16C71");
    part.setPulsesNeededAt(3, 26);
    PowerUp();
    EXPECT_EQ(programWithPulses(0x0FF0, 0x3FFF, 25, 3), 2);
    SendCommand(kCmdIncrementAddress);
    SendCommand(kCmdIncrementAddress);
    SendCommand(kCmdIncrementAddress);
    EXPECT_EQ(programWithPulses(0x0FF0, 0x3FFF, 25, 3), 0);
    PowerDown();
    EXPECT_EQ(part.programWord(3), 0x3FFF);
    EXPECT_EQ(part.programWord(0), 0x0FF0);
}

TEST_F(EpromPart, TheConfigurationWordTakesItsPulseTrainAndCodeProtectionHidesTheProgram) {
    auto& part = insert("PIC16C71");
    part.setProgramWord(0, 0x2F05);
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FCF);  // CP0 and CP1 programmed
    for (int i = 0; i < 7; ++i) SendCommand(kCmdIncrementAddress);
    for (int i = 0; i < 101; ++i) ProgramWord(0x3FCF);
    // Protected now: the word holds what was written but reads back in its low 7 bits only.
    EXPECT_EQ(read(), 0x3FCF & sim::kConfigReadableUnderProtection);
    EXPECT_EQ(part.configWord(), 0x3FCF);
    PowerDown();
    EXPECT_TRUE(part.codeProtected());
    EXPECT_TRUE(part.violations().empty());

    PowerUp();
    EXPECT_EQ(read(), sim::scrambled14(0x2F05));
    ProgramWord(0x0000);  // refused
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x2F05);
    EXPECT_TRUE(noted(part, "programming refused: code protected"));
}

TEST_F(EpromPart, AConfigurationWordGivenTooFewPulsesBreaksTheRule) {
    auto& part = insert("PIC16C71");
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FF5);
    for (int i = 0; i < 7; ++i) SendCommand(kCmdIncrementAddress);
    for (int i = 0; i < 20; ++i) ProgramWord(0x3FF5);
    PowerDown();
    EXPECT_EQ(part.configWord(), 0x3FF5);
    EXPECT_EQ(rulesOf(part), (std::vector<std::string>{"configuration word given too few pulses"}));
}

TEST_F(EpromPart, The12BitCounterStartsAtTheConfigurationWordWithTheIdsAfterProgramMemory) {
    auto& part = insert("PIC12C509");
    part.setProgramWord(0, 0x0123);
    PowerUp();
    EXPECT_EQ(read() & 0x0FFF, 0x0FFF);  // the configuration word, blank
    SendCommand(kCmdIncrementAddress);
    EXPECT_EQ(read() & 0x0FFF, 0x0123);  // address 0
    for (int i = 0; i < 1023; ++i) SendCommand(kCmdIncrementAddress);
    EXPECT_EQ(read() & 0x0FFF, sim::kFactoryCalibration12);  // the last word holds the calibration
    SendCommand(kCmdIncrementAddress);
    ASSERT_EQ(programWithPulses(0x000A, 0x0FFF, 8, 11), 2);  // ID location 0
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    EXPECT_EQ(part.idWord(0), 0x000A);
    EXPECT_EQ(part.programWord(1023), sim::kFactoryCalibration12);
    EXPECT_TRUE(part.violations().empty());
}

TEST_F(EpromPart, A12BitPartKnowsNoLoadConfiguration) {
    auto& part = insert("PIC12C508");
    PowerUp();
    SendCommand(kCmdLoadConfiguration);
    PowerDown();
    EXPECT_TRUE(noted(part, "command not known to this part"));
}

TEST_F(EpromPart, CodeProtectionOfThe12BitPartsScramblesTheirReads) {
    auto& part = insert("PIC12C508");
    part.setProgramWord(4, 0x0ABC);
    part.setConfigWord(0x0FF7);  // CP programmed
    PowerUp();
    EXPECT_EQ(read() & 0x0FFF, 0x0FF7 & sim::kConfigReadableUnderProtection);
    for (int i = 0; i < 5; ++i) SendCommand(kCmdIncrementAddress);
    EXPECT_EQ(read() & 0x0FFF, sim::scrambled12(0x0ABC));
    PowerDown();
}

TEST_F(EpromPart, ThePic14000KeepsItsCalibrationAreaAndItsFactoryConfigurationBits) {
    auto& part = insert("PIC14000");
    EXPECT_EQ(part.vppLine(), 2);
    EXPECT_EQ(part.configWord(), sim::kPic14000FactoryConfig);
    EXPECT_EQ(part.programWord(0x0FBF), 0x3FFF);
    EXPECT_EQ(part.programWord(0x0FC0), sim::pic14000CalibrationWord(0x0FC0));
    EXPECT_EQ(part.programWord(0x0FFF), sim::pic14000CalibrationWord(0x0FFF));

    gDevice.Name = "PIC14000";
    ASSERT_TRUE(CheckHardware());
    PowerUp();
    ASSERT_TRUE(part.inProgrammingMode());
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    for (int i = 0; i < 7; ++i) SendCommand(kCmdIncrementAddress);
    // Ones cannot be programmed over the factory's zeros in bits 1 and 6.
    EXPECT_EQ(read(), 0x3FBD);
    for (int i = 0; i < 101; ++i) ProgramWord(0x3F3D);  // CPC programmed: calibration protected
    EXPECT_EQ(read(), 0x3F3D);
    PowerDown();

    PowerUp();
    for (int i = 0; i < 0x0FC0; ++i) SendCommand(kCmdIncrementAddress);
    ProgramWord(0x0000);
    EXPECT_EQ(read(), sim::pic14000CalibrationWord(0x0FC0));
    PowerDown();
    EXPECT_TRUE(noted(part, "programming refused: calibration area protected"));
}

// Clocks a raw data frame of start bit, the given parity bits, the word and the stop bit.
void rawFrame(int p0, int p1, std::uint16_t word) {
    std::vector<int> bits{0, p0, p1};
    for (int b = 0; b < 14; ++b) bits.push_back((word >> b) & 1);
    bits.push_back(0);
    for (int bit : bits) {
        writeLines(bit ? gHardware.StateClk1Data1 : gHardware.StateClk1Data0);
        BitDelay();
        writeLines(bit ? gHardware.StateClk0Data1 : gHardware.StateClk0Data0);
        BitDelay();
    }
}

TEST_F(EpromPart, APartWithMemoryParityChecksTheParityOfEveryLoadedWord) {
    auto& part = insert("PIC16C715");
    PowerUp();
    SendCommand(kCmdLoadProgramData);
    rawFrame(parityBit0(0x0155), parityBit1(0x0155), 0x0155);
    EXPECT_FALSE(noted(part, "parity bits do not match the data word"));
    SendCommand(kCmdLoadProgramData);
    rawFrame(parityBit0(0x0155), 1 - parityBit1(0x0155), 0x0155);
    EXPECT_TRUE(noted(part, "parity bits do not match the data word"));
    PowerDown();
}

TEST(GenericPart, AnUnknownPartOfAFamilyHasTheDescribedGeometry) {
    sim::GenericPart eprom12{sim::PartKind::Eprom12, 256, 0, 1, true, false};
    auto p = sim::makeGenericPart("PIC12X1", eprom12);
    EXPECT_EQ(p->programWords(), 256u);
    EXPECT_EQ(p->programWord(255), sim::kFactoryCalibration12);
    sim::GenericPart eeprom{sim::PartKind::Eeprom14, 2048, 128, 2, false, false};
    auto q = sim::makeGenericPart("PIC16X2", eeprom);
    EXPECT_EQ(q->dataBytes(), 128u);
    EXPECT_EQ(q->vppLine(), 2);
    sim::GenericPart parity{sim::PartKind::Eprom14, 1024, 0, 1, false, true};
    EXPECT_TRUE(sim::makeGenericPart("PIC16X3", parity)->hasParity());
    EXPECT_EQ(sim::makeKnownPart("PIC16X3"), nullptr);
}

}  // namespace
}  // namespace tolmak

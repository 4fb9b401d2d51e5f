#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/enhanced_pic.h"
#include "sim/part_table.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using testing::noted;
using testing::rulesOf;

constexpr int kLoadConfiguration = 0x00;
constexpr int kLoadProgram = 0x02;
constexpr int kLoadData = 0x03;
constexpr int kReadProgram = 0x04;
constexpr int kReadData = 0x05;
constexpr int kIncrement = 0x06;
constexpr int kBeginInternal = 0x08;
constexpr int kBulkEraseProgram = 0x09;
constexpr int kEndExternal = 0x0A;
constexpr int kBulkEraseData = 0x0B;
constexpr int kRowErase = 0x11;
constexpr int kResetAddress = 0x16;
constexpr int kBeginExternal = 0x18;

constexpr std::uint64_t kUs = 1'000;
constexpr std::uint64_t kMs = 1'000'000;

// Drives the part's pins directly on a clock of its own, with every serial time well inside the
// part's limits, so that only what a test does on purpose breaks a rule.
class Pins {
  public:
    explicit Pins(sim::SimulatedPic& part) : part_(part) {}

    void vppFirst() {
        set(false, true);
        wait(10 * kUs);
        set(true, true);
        wait(10 * kUs);
    }
    void vddFirst() {
        set(true, false);
        wait(10 * kUs);
        set(true, true);
        wait(10 * kUs);
    }
    // The supply, then `clocks` clocks of the key with MCLR low (bits beyond 32 are 0), then MCLR.
    void keyEntry(std::uint32_t key, int clocks = 32, bool msbFirst = false) {
        set(true, false);
        wait(10 * kUs);
        for (int i = 0; i < clocks; ++i) {
            const int bit = msbFirst ? 31 - i : i;
            clockBit(i < 32 && ((key >> bit) & 1));
        }
        wait(10 * kUs);
        set(true, true);
        wait(10 * kUs);
    }
    void off() {
        set(true, false);
        wait(10 * kUs);
        set(false, false);
        wait(10 * kUs);
    }

    void command(int command) {
        for (int i = 0; i < 6; ++i) clockBit((command >> i) & 1);
        wait(2 * kUs);
    }
    void load(int command, std::uint16_t word) {
        this->command(command);
        const unsigned frame = static_cast<unsigned>(word & 0x3FFF) << 1;
        for (int i = 0; i < 16; ++i) clockBit((frame >> i) & 1);
        wait(2 * kUs);
    }
    std::uint16_t read(int command) {
        this->command(command);
        levels_.data = true;  // released: the part drives the line
        unsigned frame = 0;
        for (int i = 0; i < 16; ++i) {
            levels_.clk = true;
            push();
            wait(500);
            if (!part_.sampleDrivesLow(now_)) frame |= 1u << i;
            wait(500);
            levels_.clk = false;
            push();
            wait(1000);
        }
        wait(2 * kUs);
        return static_cast<std::uint16_t>((frame >> 1) & 0x3FFF);
    }
    void increment(int times = 1) {
        for (int i = 0; i < times; ++i) command(kIncrement);
    }
    void wait(std::uint64_t ns) { now_ += ns; }

  private:
    void set(bool vdd, bool mclr) {
        levels_.vdd = vdd;
        levels_.mclr = mclr;
        levels_.clk = false;
        levels_.data = false;
        push();
    }
    void clockBit(bool bit) {
        levels_.data = bit;
        push();
        wait(1000);
        levels_.clk = true;
        push();
        wait(1000);
        levels_.clk = false;
        push();
        wait(1000);
    }
    void push() { part_.pinsChanged(now_, levels_); }

    sim::SimulatedPic& part_;
    sim::PinLevels levels_;
    std::uint64_t now_ = 1'000'000;
};

struct Fixture {
    explicit Fixture(const std::string& name) : owned(sim::makeKnownPart(name)) {
        part = dynamic_cast<sim::EnhancedPic*>(owned.get());
        pins = std::make_unique<Pins>(*owned);
    }
    std::unique_ptr<sim::SimulatedPic> owned;
    sim::EnhancedPic* part = nullptr;
    std::unique_ptr<Pins> pins;
};

// Load Configuration, then on to an offset in the configuration area.
std::uint16_t readConfigArea(Pins& pins, int offset) {
    pins.load(kLoadConfiguration, 0x3FFF);
    pins.increment(offset);
    return pins.read(kReadProgram);
}

void begin(Pins& pins, std::uint64_t waitNs) {
    pins.command(kBeginInternal);
    pins.wait(waitNs);
}

struct IdentityCase {
    const char* name;
    std::uint32_t words;
    std::uint32_t latches;
    std::uint16_t deviceId;
    std::uint16_t config2;  // erased CONFIG2 as it reads
};

const IdentityCase kParts[] = {
    {"PIC12F1822", 2048, 16, 0x2700, 0x3FFF}, {"PIC12F1840", 4096, 32, 0x1B80, 0x3FFF},
    {"PIC16F1823", 2048, 16, 0x2720, 0x3FFF}, {"PIC16F1825", 8192, 32, 0x2760, 0x3FFF},
    {"PIC16F1826", 2048, 8, 0x2780, 0x3FFF},  {"PIC16F1827", 4096, 8, 0x27A0, 0x3FFF},
    {"PIC16F1829", 8192, 32, 0x27E0, 0x3FFF}, {"PIC16F1847", 8192, 32, 0x1480, 0x3FFF},
    {"PIC16F1933", 4096, 8, 0x2300, 0x3FFF},  {"PIC16F1934", 4096, 8, 0x2360, 0x3FFF},
    {"PIC16F1936", 8192, 8, 0x2340, 0x3FFF},  {"PIC16F1937", 8192, 8, 0x23A0, 0x3FFF},
    {"PIC16F1938", 16384, 8, 0x2380, 0x3FFF}, {"PIC16F1939", 16384, 8, 0x23C0, 0x3FFF},
};

TEST(EnhancedPart, EveryPartAnswersItsIdentityEnteredAnyOfTheThreeWays) {
    for (const IdentityCase& c : kParts) {
        for (int way = 0; way < 3; ++way) {
            Fixture f(c.name);
            ASSERT_NE(f.part, nullptr) << c.name;
            EXPECT_EQ(f.part->programWords(), c.words) << c.name;
            EXPECT_EQ(f.part->spec().latches, c.latches) << c.name;
            f.part->setProgramWord(0, 0x1234);
            f.part->setIdWord(0, 0x0ABC);
            if (way == 0) f.pins->vppFirst();
            if (way == 1) f.pins->vddFirst();
            if (way == 2) f.pins->keyEntry(sim::kLowVoltageKey);
            EXPECT_EQ(f.part->lowVoltageSession(), way == 2) << c.name;
            EXPECT_EQ(readConfigArea(*f.pins, 0), 0x0ABC) << c.name;
            f.pins->increment(6);
            EXPECT_EQ(f.pins->read(kReadProgram), c.deviceId) << c.name;
            f.pins->increment();
            EXPECT_EQ(f.pins->read(kReadProgram), 0x3FFF) << c.name;
            f.pins->increment();
            EXPECT_EQ(f.pins->read(kReadProgram), c.config2) << c.name;
            f.pins->increment();
            EXPECT_EQ(f.pins->read(kReadProgram), f.part->calibrationWord(0)) << c.name;
            EXPECT_NE(f.part->calibrationWord(0), 0x3FFF) << c.name;
            // Reset Address is the only way back to program memory.
            f.pins->command(kResetAddress);
            EXPECT_EQ(f.pins->read(kReadProgram), 0x1234) << c.name;
            f.pins->off();
            EXPECT_TRUE(f.part->violations().empty()) << c.name << ": " << rulesOf(*f.part)[0];
        }
    }
}

TEST(EnhancedPart, TheCounterStaysInTheConfigurationAreaAndNeverAliasesProgramMemory) {
    Fixture f("PIC12F1822");
    f.part->setProgramWord(0, 0x1234);
    f.part->setIdWord(0, 0x0ABC);
    f.pins->vppFirst();
    // 256 increments wrap 80FFh back to 8000h, not into program memory.
    EXPECT_EQ(readConfigArea(*f.pins, 256), 0x0ABC);
    f.pins->command(kResetAddress);
    f.pins->increment(2048);  // just past the part's 2K words
    EXPECT_EQ(f.pins->read(kReadProgram), 0x3FFF);
    EXPECT_TRUE(f.part->violations().empty());
}

// Loads of more words than the part has latches wrap onto the first latches: a programmer that
// assumes larger rows loses words. One begin writes the aligned row holding the counter.
TEST(EnhancedPart, ABeginWritesOneRowOfThePartsOwnLatchCount) {
    for (const char* name : {"PIC12F1822", "PIC16F1827", "PIC16F1847", "PIC16F1939"}) {
        Fixture f(name);
        const std::uint32_t n = f.part->spec().latches;
        f.pins->vppFirst();
        for (std::uint32_t k = 0; k < 2 * n; ++k) {
            f.pins->load(kLoadProgram, static_cast<std::uint16_t>(0x100 + k));
            if (k + 1 < 2 * n) f.pins->increment();
        }
        begin(*f.pins, 3 * kMs);
        f.pins->off();
        for (std::uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(f.part->programWord(k), 0x3FFF) << name << " word " << k;
            EXPECT_EQ(f.part->programWord(n + k), 0x100 + n + k) << name << " word " << n + k;
        }
        EXPECT_EQ(f.part->programWord(2 * n), 0x3FFF) << name;
        EXPECT_TRUE(f.part->violations().empty()) << name;
    }
}

// A write over an unerased word only clears bits: the programmer must erase first.
TEST(EnhancedPart, AWriteOverAnUnerasedWordOnlyClearsBits) {
    Fixture f("PIC16F1933");
    f.part->setProgramWord(0, 0x3F00);
    f.pins->vppFirst();
    f.pins->load(kLoadProgram, 0x00FF);
    begin(*f.pins, 2'600 * kUs);
    f.pins->off();
    EXPECT_EQ(f.part->programWord(0), 0x0000);
    EXPECT_TRUE(f.part->violations().empty());
}

// Each timed operation against its wait: just short of the longest time is a broken rule and,
// when the part had not finished, loses the operation; just past it is clean.
struct WaitCase {
    const char* what;
    std::uint64_t longestNs;
};

TEST(EnhancedPart, EveryTimedOperationNeedsItsLongestWait) {
    const WaitCase cases[] = {{"program row", 2'500 * kUs},
                              {"configuration word", 5 * kMs},
                              {"data byte", 5 * kMs},
                              {"bulk erase", 5 * kMs},
                              {"row erase", 2'500 * kUs}};
    for (const WaitCase& c : cases) {
        for (const bool enough : {false, true}) {
            Fixture f("PIC16F1827");
            const std::string what = c.what;
            if (what == "bulk erase" || what == "row erase") f.part->setProgramWord(0, 0x0000);
            f.pins->vppFirst();
            if (what == "program row") f.pins->load(kLoadProgram, 0x0000);
            if (what == "configuration word") {
                f.pins->load(kLoadConfiguration, 0x3FFF);
                f.pins->increment(7);
                f.pins->load(kLoadProgram, 0x3F7F);  // CP on
            }
            if (what == "data byte") f.pins->load(kLoadData, 0x5A);
            if (what == "bulk erase") f.pins->command(kBulkEraseProgram);
            if (what == "row erase") f.pins->command(kRowErase);
            if (what != "bulk erase" && what != "row erase") f.pins->command(kBeginInternal);
            // Half the longest time is when the part is typically done: go early of that.
            f.pins->wait(enough ? c.longestNs + 100 * kUs : c.longestNs / 4);
            f.pins->command(kResetAddress);
            f.pins->off();
            const bool broken = !f.part->violations().empty();
            EXPECT_EQ(broken, !enough) << c.what;
            if (!enough) {
                EXPECT_EQ(rulesOf(*f.part)[0], "clock during a self-timed cycle");
            }
            bool done = false;
            if (what == "program row") done = f.part->programWord(0) == 0x0000;
            if (what == "configuration word") done = f.part->configWord() == 0x3F7F;
            if (what == "data byte") done = f.part->dataByte(0) == 0x5A;
            if (what == "bulk erase" || what == "row erase")
                done = f.part->programWord(0) == 0x3FFF;
            EXPECT_EQ(done, enough) << c.what;
        }
    }
}

struct ExternalCase {
    std::uint64_t heldNs;  // begin to end
    const char* rule;      // the rule broken, or nullptr
    bool written;
};

TEST(EnhancedPart, AnExternallyTimedWriteIsEndedWithinItsWindowAndThenDischarges) {
    const ExternalCase cases[] = {{500 * kUs, "externally timed write ended too soon", false},
                                  {1'500 * kUs, nullptr, true},
                                  {3 * kMs, "externally timed write ended too late", true}};
    for (const ExternalCase& c : cases) {
        Fixture f("PIC16F1847");
        f.pins->vppFirst();
        f.pins->load(kLoadProgram, 0x2A55);
        f.pins->command(kBeginExternal);
        f.pins->wait(c.heldNs);
        f.pins->command(kEndExternal);
        f.pins->wait(400 * kUs);
        f.pins->off();
        EXPECT_EQ(f.part->programWord(0), c.written ? 0x2A55 : 0x3FFF) << c.heldNs;
        if (c.rule) {
            ASSERT_EQ(rulesOf(*f.part).size(), 1u) << c.heldNs;
            EXPECT_EQ(rulesOf(*f.part)[0], c.rule);
        } else {
            EXPECT_TRUE(f.part->violations().empty()) << rulesOf(*f.part)[0];
        }
    }
    // Another command before the end loses the write; a clock inside the discharge time after
    // the end is a broken rule; a data byte cannot be externally timed.
    Fixture f("PIC16F1847");
    f.pins->vppFirst();
    f.pins->load(kLoadProgram, 0x2A55);
    f.pins->command(kBeginExternal);
    f.pins->wait(1'500 * kUs);
    f.pins->increment();
    f.pins->command(kEndExternal);
    f.pins->load(kLoadData, 0x11);
    f.pins->command(kBeginExternal);
    f.pins->off();
    EXPECT_EQ(f.part->programWord(0), 0x3FFF);
    EXPECT_EQ(f.part->dataByte(1), 0xFF);
    EXPECT_EQ(rulesOf(*f.part),
              (std::vector<std::string>{"command before the end of an externally timed write",
                                        "externally timed write of a data byte"}));
    Fixture g("PIC16F1847");
    g.pins->vppFirst();
    g.pins->load(kLoadProgram, 0x2A55);
    g.pins->command(kBeginExternal);
    g.pins->wait(1'500 * kUs);
    g.pins->command(kEndExternal);
    g.pins->wait(100 * kUs);
    g.pins->increment();
    g.pins->wait(400 * kUs);
    g.pins->off();
    ASSERT_FALSE(g.part->violations().empty());
    for (const std::string& rule : rulesOf(*g.part))
        EXPECT_EQ(rule, "clock during a self-timed cycle");
}

// What Bulk Erase Program Memory clears depends on where the counter is; protected data goes
// with the configuration words; the data erase clears data alone; the factory words stay.
struct BulkCase {
    int offset;  // -1: in program memory, else the offset into the configuration area
    bool cpd;
    int command;
    bool program, config, ids, data;
};

TEST(EnhancedPart, BulkErasesClearWhatTheCounterAndProtectionSay) {
    const BulkCase cases[] = {
        {-1, false, kBulkEraseProgram, true, true, false, false},
        {0, false, kBulkEraseProgram, true, true, true, false},
        {-1, true, kBulkEraseProgram, true, true, false, true},
        {0, true, kBulkEraseProgram, true, true, true, true},
        {-1, true, kBulkEraseData, false, false, false, true},
    };
    for (const BulkCase& c : cases) {
        Fixture f("PIC16F1936");
        f.part->setProgramWord(100, 0x0123);
        f.part->setIdWord(2, 0x0456);
        f.part->setConfigWord(c.cpd ? 0x3EFF : 0x3FDF);
        f.part->setDataByte(3, 0x42);
        const std::uint16_t config = f.part->configWord();
        f.pins->vppFirst();
        if (c.offset >= 0) {
            f.pins->load(kLoadConfiguration, 0x3FFF);
            f.pins->increment(c.offset);
        }
        f.pins->command(c.command);
        f.pins->wait(5'100 * kUs);
        // The factory words read back unchanged after any erase.
        EXPECT_EQ(readConfigArea(*f.pins, 6), 0x2340);
        f.pins->increment(3);
        EXPECT_EQ(f.pins->read(kReadProgram), f.part->calibrationWord(0));
        f.pins->off();
        const std::string label = "offset " + std::to_string(c.offset) + " cpd " +
                                  std::to_string(c.cpd) + " command " + std::to_string(c.command);
        EXPECT_EQ(f.part->programWord(100) == 0x3FFF, c.program) << label;
        EXPECT_EQ(f.part->configWord() == 0x3FFF, c.config) << label;
        if (!c.config) {
            EXPECT_EQ(f.part->configWord(), config) << label;
        }
        EXPECT_EQ(f.part->idWord(2) == 0x3FFF, c.ids) << label;
        EXPECT_EQ(f.part->dataByte(3) == 0xFF, c.data) << label;
        EXPECT_TRUE(f.part->violations().empty()) << label;
    }
}

TEST(EnhancedPart, ARowEraseClearsItsRowOnlyAndNeverTheConfigurationWords) {
    for (const char* name : {"PIC12F1822", "PIC16F1827"}) {
        Fixture f(name);
        const std::uint32_t row = f.part->spec().rowEraseWords;
        for (std::uint32_t a = 0; a < 3 * row; ++a) f.part->setProgramWord(a, 0x0000);
        f.part->setIdWord(1, 0x0001);
        f.pins->vppFirst();
        f.pins->increment(static_cast<int>(row + row / 2));  // inside the second row
        f.pins->command(kRowErase);
        f.pins->wait(2'600 * kUs);
        f.pins->load(kLoadConfiguration, 0x3FFF);
        f.pins->command(kRowErase);  // at 8000h: the user IDs only
        f.pins->wait(2'600 * kUs);
        f.pins->increment(7);
        f.pins->command(kRowErase);  // at 8007h: refused
        f.pins->wait(2'600 * kUs);
        f.pins->off();
        for (std::uint32_t a = 0; a < 3 * row; ++a) {
            const bool second = a >= row && a < 2 * row;
            EXPECT_EQ(f.part->programWord(a), second ? 0x3FFF : 0x0000) << name << " " << a;
        }
        EXPECT_EQ(f.part->idWord(1), 0x3FFF) << name;
        EXPECT_EQ(rulesOf(*f.part),
                  std::vector<std::string>{"row erase in the configuration words"})
            << name;
    }
}

TEST(EnhancedPart, ProtectionHidesMemoriesButNotTheConfigurationArea) {
    Fixture f("PIC16F1826");
    f.part->setProgramWord(0, 0x1234);
    f.part->setDataByte(0, 0x42);
    f.part->setIdWord(0, 0x0777);
    f.part->setConfigWord(0x3E7F);  // CP and CPD on
    f.pins->vppFirst();
    EXPECT_EQ(f.pins->read(kReadProgram), 0x0000);
    EXPECT_EQ(f.pins->read(kReadData), 0x3F00);
    // Writes and a row erase change nothing while protected.
    f.pins->load(kLoadProgram, 0x0000);
    begin(*f.pins, 2'600 * kUs);
    f.pins->command(kRowErase);
    f.pins->wait(2'600 * kUs);
    f.pins->load(kLoadData, 0x00);
    begin(*f.pins, 5'100 * kUs);
    EXPECT_EQ(readConfigArea(*f.pins, 0), 0x0777);
    f.pins->increment(7);
    EXPECT_EQ(f.pins->read(kReadProgram), 0x3E7F);
    f.pins->off();
    EXPECT_EQ(f.part->programWord(0), 0x1234);
    EXPECT_EQ(f.part->dataByte(0), 0x42);
    // Unprotected, the data byte reads with its upper bits released.
    f.part->setConfigWord(0x3FFF);
    f.pins->vppFirst();
    EXPECT_EQ(f.pins->read(kReadData), 0x3F42);
    f.pins->off();
    EXPECT_TRUE(f.part->violations().empty());
}

TEST(EnhancedPart, TheFactoryWordsAreReadOnly) {
    Fixture f("PIC16F1939");
    const std::uint16_t calibration = f.part->calibrationWord(1);
    f.pins->vppFirst();
    for (const int offset : {6, 10}) {  // the device ID, the second calibration word
        f.pins->load(kLoadConfiguration, 0x0000);
        f.pins->increment(offset);
        f.pins->load(kLoadProgram, 0x0000);
        begin(*f.pins, 5'100 * kUs);
        EXPECT_EQ(f.pins->read(kReadProgram), offset == 6 ? 0x23C0 : calibration);
        f.pins->command(kResetAddress);
    }
    f.pins->off();
    EXPECT_EQ(rulesOf(*f.part), (std::vector<std::string>{"write to a read-only location",
                                                          "write to a read-only location"}));
}

// The key is taken LSb first; a 33rd clock is accepted; MSb first or a wrong key is no key; a
// part with LVP clear ignores it.
TEST(EnhancedPart, TheKeySequenceEntersLowVoltageOnlyAsThePartTakesIt) {
    struct KeyCase {
        std::uint32_t key;
        int clocks;
        bool msbFirst;
        bool lvp;
        bool lowVoltage;
    };
    const KeyCase cases[] = {
        {sim::kLowVoltageKey, 32, false, true, true},
        {sim::kLowVoltageKey, 33, false, true, true},
        {sim::kLowVoltageKey, 34, false, true, false},
        {sim::kLowVoltageKey, 32, true, true, false},
        {sim::kLowVoltageKey ^ 1, 32, false, true, false},
        {sim::kLowVoltageKey, 32, false, false, false},
    };
    for (const KeyCase& c : cases) {
        Fixture f("PIC12F1840");
        if (!c.lvp) f.part->setConfig2Word(0x1FFF);
        f.pins->keyEntry(c.key, c.clocks, c.msbFirst);
        EXPECT_EQ(f.part->lowVoltageSession(), c.lowVoltage)
            << c.clocks << " clocks, msb first " << c.msbFirst << ", lvp " << c.lvp;
        f.pins->off();
        if (!c.lvp) {
            EXPECT_TRUE(noted(*f.part, "key sequence ignored: low-voltage programming is off"));
        }
    }
}

TEST(EnhancedPart, LvpCannotBeClearedFromALowVoltageSessionOnly) {
    for (const bool lowVoltage : {true, false}) {
        Fixture f("PIC16F1823");
        lowVoltage ? f.pins->keyEntry(sim::kLowVoltageKey) : f.pins->vppFirst();
        f.pins->load(kLoadConfiguration, 0x3FFF);
        f.pins->increment(8);
        f.pins->load(kLoadProgram, 0x1FFF);  // LVP off
        begin(*f.pins, 5'100 * kUs);
        f.pins->off();
        EXPECT_EQ(f.part->config2Word(), lowVoltage ? 0x3FFF : 0x1FFF) << lowVoltage;
        EXPECT_EQ(rulesOf(*f.part).size(), lowVoltage ? 1u : 0u) << lowVoltage;
    }
}

// CONFIG2's unimplemented bits read 1, by the family's mask.
TEST(EnhancedPart, UnimplementedSecondConfigurationBitsReadOne) {
    for (const auto& [name, expected] :
         {std::pair{"PIC16F1847", 0x08FC}, std::pair{"PIC16F1938", 0x08CC}}) {
        Fixture f(name);
        f.pins->vppFirst();
        f.pins->load(kLoadConfiguration, 0x3FFF);
        f.pins->increment(8);
        f.pins->load(kLoadProgram, 0x0000);
        begin(*f.pins, 5'100 * kUs);
        EXPECT_EQ(f.pins->read(kReadProgram), expected) << name;
        f.pins->off();
        EXPECT_TRUE(f.part->violations().empty()) << name;
    }
}

TEST(EnhancedPart, APartRunningItsProgramIgnoresASupplyFirstEntryButNotAVppFirstOne) {
    Fixture f("PIC12F1822");
    EXPECT_TRUE(f.part->setInternalOscillatorNoMclr());
    EXPECT_TRUE(f.part->runsOnSupply());
    f.pins->vddFirst();
    EXPECT_FALSE(f.part->inProgrammingMode());
    EXPECT_EQ(rulesOf(*f.part),
              std::vector<std::string>{"supply first into a part that runs its program"});
    f.pins->off();
    f.part->clearRecords();
    f.pins->vppFirst();
    EXPECT_TRUE(f.part->inProgrammingMode());
    f.pins->off();
    EXPECT_TRUE(f.part->violations().empty());
}

TEST(EnhancedPart, ACommandThePartDoesNotKnowIsABrokenRuleAndDoesNothing) {
    Fixture f("PIC16F1827");
    f.part->setProgramWord(0, 0x0000);
    f.pins->vppFirst();
    for (const int unknown : {0x01, 0x07, 0x17, 0x1F}) f.pins->command(unknown);
    f.pins->off();
    EXPECT_EQ(rulesOf(*f.part).size(), 4u);
    EXPECT_EQ(f.part->programWord(0), 0x0000);
}

}  // namespace
}  // namespace tolmak

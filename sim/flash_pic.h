#pragma once
// A 14-bit part with flash program memory (PIC12F629/675, PIC16F62x(A), PIC16F87/88, PIC16F87xA,
// PIC16F818/819, PIC12F683 and the PIC16F684-690 group). What a family does is data: the commands
// it accepts (any other is a broken rule), how many words its write buffer holds, which begin
// commands are timed by the part and which are ended by the programmer, what each erase clears,
// where its code protection, MCLR and oscillator bits sit, and which calibration the factory left
// in it. One model serves every family from that description.
//
// The write buffer: a program load goes to the latch the counter's low bits select; a begin
// command writes the whole aligned block holding the counter from the latches, which keep their
// contents afterwards (so a partial block that is not padded writes stale words). Configuration
// locations are written one word at a time. Program cells only clear bits unless the command
// erases first; data memory always erases the byte first.
#include <vector>

#include "sim/writable_pic.h"

namespace tolmak::sim {

// How a begin command writes on a family.
struct BeginMode {
    bool accepted = false;
    bool external = false;    // ended by the family's end command, not by the part
    bool eraseFirst = false;  // the words are erased before they are written
    CycleTime program;        // program memory and configuration locations
    CycleTime data;           // a data memory byte
};

struct FlashFamily {
    char letter = 'A';
    std::uint64_t commands = 0;           // bit n: command n is accepted
    std::uint32_t latches = 1;            // words the write buffer holds
    BeginMode begin;                      // command 8
    BeginMode programOnly;                // command 24
    int endCommand = -1;                  // ends an externally timed cycle
    std::uint64_t dischargeNs = 100'000;  // after the end command, before the next clock
    // Bulk erases: true when commands 9 and 11 start by themselves, false when they wait for
    // command 8 (and run as it runs, internally or externally timed).
    bool bulkStartsItself = true;
    CycleTime bulkErase;
    CycleTime chipErase;                // command 31
    CycleTime rowErase;                 // command 17, the 16-word row holding the counter
    CycleTime setupErase;               // commands 1, 7 and 8 at the configuration word
    std::uint16_t codeProtectMask = 0;  // program memory protected while any of these bits is 0
    ProtectionLayout protection = ProtectionLayout::Whole;
    std::uint16_t dataProtectMask = 0;
    std::uint16_t configMask = 0x3FFF;  // implemented bits; the others read 0
    std::uint16_t config2Mask = 0;      // a second configuration word at 2008h (0: none)
    std::uint16_t mclreMask = 0;        // 0: MCLR is always the reset pin
    std::uint16_t lowVoltageMask = 0;   // the LVP bit (0: no low-voltage entry)
    std::uint16_t oscillatorMask = 0;
    std::uint16_t internalOscillator[2] = {0, 0};  // the oscillator settings that need no pins
    std::uint16_t powerTimerMask = 0;              // the power-up timer runs while this bit is 0
    std::uint16_t bandgapMask = 0;                 // factory calibration bits of the config word
    bool oscillatorCalibration = false;            // RETLW at the last program word
    bool calibrationWord = false;                  // a factory word at 2008h
};

struct FlashPartSpec {
    std::string name;
    const FlashFamily* family = nullptr;
    std::uint32_t programWords = 1024;
    std::uint32_t dataBytes = 128;
    std::uint16_t deviceId = 0x3FFF;
    std::uint16_t factoryOscillatorWord =
        0x3FFF;                                 // at the last program word when the family has it
    std::uint16_t factoryBandgap = 0;           // the bandgap bits as the factory set them
    std::uint16_t factoryCalibration = 0x3FFF;  // the word at 2008h when the family has it
};

class FlashPic : public WritablePic {
  public:
    explicit FlashPic(const FlashPartSpec& spec);

    const FlashPartSpec& spec() const { return spec_; }
    const FlashFamily& family() const { return *spec_.family; }

    // The configuration word as it reads back (unimplemented bits 0).
    std::uint16_t configWord() const override;
    std::uint16_t config2Word() const { return config2_ & family().config2Mask; }
    void setConfig2Word(std::uint16_t word) { config2_ = word & 0x3FFF; }
    std::uint16_t calibrationWord() const { return calibration_; }
    void setCalibrationWord(std::uint16_t word) { calibration_ = word & 0x3FFF; }
    // Whether the stored configuration makes the part run its program as soon as it is supplied.
    bool runsOnSupply() const;

    bool setInternalOscillatorNoMclr() override;

  protected:
    void enterProgramming(std::uint64_t ns) override;
    void leaveProgramming(std::uint64_t ns) override;
    bool isLoadCommand(int command) const override;
    bool isReadCommand(int command) const override;
    void execute(std::uint64_t ns, int command) override;
    void load(std::uint64_t ns, int command, std::uint16_t word) override;
    std::uint16_t readValue(std::uint64_t ns, int command) override;
    bool entersVppFirst() const override { return true; }
    bool lowVoltageEnabled() const override {
        return family().lowVoltageMask != 0 && (config_ & family().lowVoltageMask) != 0;
    }
    bool runningBeforeVpp(std::uint64_t ns, std::uint64_t vddOnNs) const override;

  private:
    enum class Op {
        WriteBlock,
        WriteConfig,
        WriteData,
        BulkErase,
        ChipErase,
        SetupErase,
        RowErase
    };
    struct Cycle {
        bool active = false;
        bool external = false;
        Op op = Op::WriteBlock;
        std::uint64_t startNs = 0, doneNs = 0, ruleNs = 0;
        std::uint32_t address = 0;
        bool eraseFirst = false;
        bool eraseProgram = false, eraseData = false;
        std::vector<std::uint16_t> words;  // the block, or the one configuration word
        std::uint8_t byte = 0xFF;
    };

    bool accepts(int command) const { return (family().commands >> command) & 1; }
    void settle(std::uint64_t ns);
    // A command while an externally timed cycle waits for its end: the cycle is lost.
    void interruptExternal(std::uint64_t ns);
    void start(std::uint64_t ns, Op op, const CycleTime& time, bool external);
    void begin(std::uint64_t ns, const BeginMode& mode);
    void bulkEraseCommand(std::uint64_t ns, int command);
    void beginCommand(std::uint64_t ns);
    void end(std::uint64_t ns);
    void complete(const Cycle& cycle);
    void writeBlock(const Cycle& cycle);
    void writeConfigLocation(const Cycle& cycle);
    void bulkErase(const Cycle& cycle);
    void eraseAll();

    FlashPartSpec spec_;
    std::uint16_t config2_ = 0x3FFF;
    std::uint16_t calibration_ = 0x3FFF;

    std::vector<std::uint16_t> latches_;
    std::uint16_t configLatch_ = 0x3FFF;
    std::uint8_t dataLatch_ = 0xFF;
    enum class Loaded { None, Program, Data, Config };
    Loaded lastLoad_ = Loaded::None;
    bool sawSetup1_ = false, setupArmed_ = false;
    bool bulkProgram_ = false, bulkData_ = false;
    Cycle cycle_;
};

// The families, as their programming documents describe them.
extern const FlashFamily kFlashFamilyA;  // PIC12F629/675, PIC16F630/676
extern const FlashFamily kFlashFamilyB;  // PIC16F627A/628A/648A
extern const FlashFamily kFlashFamilyC;  // PIC16F627/628
extern const FlashFamily kFlashFamilyD;  // PIC16F87/88
extern const FlashFamily kFlashFamilyE;  // PIC16F873A-877A
extern const FlashFamily kFlashFamilyF;  // PIC16F818/819
extern const FlashFamily kFlashFamilyG;  // PIC12F683, PIC16F684/688, PIC16F631/677/685/687/689/690

}  // namespace tolmak::sim

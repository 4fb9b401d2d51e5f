#pragma once
// A 14-bit part with electrically erasable program memory and EEPROM data memory (PIC16C84,
// PIC16F8x, PIC16F87x and the like). Writes are self-timed cycles started by "begin
// erase-programming" (erase, then write the loaded word) or "begin programming only" (bits can
// only be cleared); bulk erase of program and data memory; the clearing sequence 1, 7 and begin
// programming at the configuration word erases the whole part, code protection included; with
// code protection on, program memory reads scrambled and refuses writes. The two bulk erases are
// each started by their own begin programming; both under one is not specified and is flagged.
#include <vector>

#include "sim/writable_pic.h"

namespace tolmak::sim {

struct EepromPartSpec {
    std::string name;
    std::uint32_t programWords = 1024;
    std::uint32_t dataBytes = 64;
    CycleTime eraseProgram;  // begin erase-programming
    CycleTime programOnly;   // begin programming only
    bool knowsProgramOnly = true;
    CycleTime erase;                         // bulk erase and the clearing sequence
    std::uint16_t codeProtectMask = 0x3FF0;  // protected while any of these bits is 0
    std::uint16_t dataProtectMask = 0;       // data memory protected while any is 0
    bool programRom = false;                 // program memory is mask ROM
    ProtectionLayout protection = ProtectionLayout::Whole;
    int vppLine = 1;
    // What the part answers at 2006h: its device ID and revision, or 3FFFh for a part without one.
    std::uint16_t deviceId = 0x3FFF;
};

class EepromPic : public WritablePic {
  public:
    explicit EepromPic(const EepromPartSpec& spec);

    std::uint16_t configWord() const override { return config_; }
    const EepromPartSpec& spec() const { return spec_; }

  protected:
    void enterProgramming(std::uint64_t ns) override;
    void leaveProgramming(std::uint64_t ns) override;
    bool isLoadCommand(int command) const override;
    bool isReadCommand(int command) const override;
    void execute(std::uint64_t ns, int command) override;
    void load(std::uint64_t ns, int command, std::uint16_t word) override;
    std::uint16_t readValue(std::uint64_t ns, int command) override;

  private:
    enum class Latch { None, Program, Data, Config };
    enum class CycleKind { EraseProgram, ProgramOnly, BulkErase, ClearAll, ClearData };
    struct Cycle {
        bool active = false;
        CycleKind kind = CycleKind::EraseProgram;
        std::uint64_t startNs = 0, doneNs = 0;
        std::uint32_t address = 0;
        Latch latch = Latch::None;
        std::uint16_t value = 0;
        bool eraseProgram = false, eraseData = false;
    };

    void settle(std::uint64_t ns);
    void start(std::uint64_t ns, CycleKind kind, const CycleTime& time);
    void complete(const Cycle& cycle);
    void writeWord(const Cycle& cycle, bool eraseFirst);

    EepromPartSpec spec_;

    std::uint16_t programLatch_ = 0x3FFF;
    std::uint8_t dataLatch_ = 0xFF;
    Latch lastLoad_ = Latch::None;
    bool sawClear1_ = false, clearArmed_ = false;
    bool bulkProgram_ = false, bulkData_ = false;
    Cycle cycle_;
};

}  // namespace tolmak::sim

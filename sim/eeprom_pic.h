#pragma once
// A 14-bit part with electrically erasable program memory and EEPROM data memory (PIC16C84,
// PIC16F8x, PIC16F87x and the like). Writes are self-timed cycles started by "begin
// erase-programming" (erase, then write the loaded word) or "begin programming only" (bits can
// only be cleared); bulk erase of program and data memory; the clearing sequence 1, 7 and begin
// programming at the configuration word erases the whole part, code protection included; with
// code protection on, program memory reads scrambled and refuses writes. The two bulk erases are
// each started by their own begin programming; both under one is not specified and is flagged.
#include <vector>

#include "sim/simulated_pic.h"

namespace tolmak::sim {

// A self-timed cycle: the part is done after the typical time, but the programmer must leave it
// alone for the longest time its data sheet allows.
struct CycleTime {
    std::uint64_t typicalNs = 4'000'000;
    std::uint64_t maximumNs = 8'000'000;
};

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

class EepromPic : public SimulatedPic {
  public:
    explicit EepromPic(const EepromPartSpec& spec);

    std::uint16_t programWord(std::uint32_t address) const override;
    void setProgramWord(std::uint32_t address, std::uint16_t word) override;
    std::uint16_t configWord() const override { return config_; }
    void setConfigWord(std::uint16_t word) { config_ = word & 0x3FFF; }
    std::uint16_t idWord(int k) const { return ids_[k & 3]; }
    void setIdWord(int k, std::uint16_t word) { ids_[k & 3] = word & 0x3FFF; }
    std::uint16_t dataByte(std::uint32_t address) const override;
    void setDataByte(std::uint32_t address, std::uint8_t value);
    std::uint32_t programWords() const override { return spec_.programWords; }
    std::uint32_t dataBytes() const override { return spec_.dataBytes; }
    bool codeProtected() const;
    // Whether a program address lies in the protected range.
    bool protectsAddress(std::uint32_t address) const;
    const EepromPartSpec& spec() const { return spec_; }

    void setWeakCell(std::uint32_t address) override { weak_.push_back(address); }
    void setConfigWriteFails(bool fails) override { configFails_ = fails; }
    void setCycleFraction(double fraction) override { cycleFraction_ = fraction; }

  protected:
    void enterProgramming(std::uint64_t ns) override;
    void leaveProgramming(std::uint64_t ns) override;
    bool isLoadCommand(int command) const override;
    bool isReadCommand(int command) const override;
    void execute(std::uint64_t ns, int command) override;
    void load(std::uint64_t ns, int command, std::uint16_t word) override;
    std::uint16_t readValue(std::uint64_t ns, int command) override;
    std::uint64_t busyUntil() const override { return ruleUntilNs_; }
    std::uint32_t currentAddress() const override { return address_; }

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

    bool dataProtected() const;
    void settle(std::uint64_t ns);
    void start(std::uint64_t ns, CycleKind kind, const CycleTime& time);
    void complete(const Cycle& cycle);
    void writeWord(const Cycle& cycle, bool eraseFirst);

    EepromPartSpec spec_;
    std::vector<std::uint16_t> program_;
    std::vector<std::uint8_t> data_;
    std::uint16_t ids_[4] = {0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
    std::uint16_t config_ = 0x3FFF;

    std::uint32_t address_ = 0;
    std::uint16_t programLatch_ = 0x3FFF;
    std::uint8_t dataLatch_ = 0xFF;
    Latch lastLoad_ = Latch::None;
    bool sawClear1_ = false, clearArmed_ = false;
    bool bulkProgram_ = false, bulkData_ = false;
    Cycle cycle_;
    std::uint64_t ruleUntilNs_ = 0;  // the end of the longest time of the last cycle
    std::vector<std::uint32_t> weak_;
    bool configFails_ = false;
    double cycleFraction_ = 0;
};

}  // namespace tolmak::sim

#pragma once
// A part with EPROM (or one-time-programmable) program memory: a cell's bit reads 0 only after
// enough programming pulses with that bit loaded as 0, and nothing but ultraviolet light sets it
// back. A pulse runs from the latch of "begin programming" (its last clock) to the first clock of
// the next command, and must last at least the part's pulse width; once a word reads back, the part
// needs a multiple of the pulses it took as over-programming; the configuration word is programmed
// by a fixed pulse train.
//
// Two cores: the 14-bit parts (PIC16C6x/7x and the like, the PIC14000, the parts with memory
// parity), whose counter starts at 0 and whose configuration area (IDs, configuration word at the
// eighth location) is reached by load configuration; and the 12-bit parts (PIC12C5xx), whose
// counter starts at the configuration word, one before address 0, with the ID locations right
// after program memory.
#include <map>
#include <vector>

#include "sim/simulated_pic.h"

namespace tolmak::sim {

struct EpromPartSpec {
    std::string name;
    bool core12 = false;
    std::uint32_t programWords = 2048;
    int vppLine = 1;
    bool parity = false;
    std::uint16_t codeProtectMask = 0x3F30;  // protected while any of these bits is 0
    std::uint64_t minPulseNs = 100'000;
    int overProgramFactor = 3;        // further pulses per pulse the word took to read back
    int configPulses = 100;           // the pulse train of the configuration word
    int pulsesNeeded = 2;             // pulses a cell takes before it reads as programmed
    std::uint16_t factoryConfig = 0;  // 0: blank
    // Words programmed at the factory (oscillator calibration, calibration constants).
    std::map<std::uint32_t, std::uint16_t> factoryWords;
    // Program addresses from here on are refused while a bit of the mask is 0 (0: none).
    std::uint32_t protectedAreaFrom = 0;
    std::uint16_t protectedAreaMask = 0;
    ProtectionLayout protection = ProtectionLayout::Whole;
};

class EpromPic : public SimulatedPic {
  public:
    explicit EpromPic(const EpromPartSpec& spec);

    std::uint16_t programWord(std::uint32_t address) const override;
    // Programs the word as a programmer would (bits only ever cleared), without the protocol.
    void setProgramWord(std::uint32_t address, std::uint16_t word) override;
    std::uint16_t configWord() const override;
    void setConfigWord(std::uint16_t word);
    std::uint16_t idWord(int k) const;
    std::uint32_t programWords() const override { return spec_.programWords; }
    bool codeProtected() const;
    // Whether a program address lies in the protected range.
    bool protectsAddress(std::uint32_t address) const;
    const EpromPartSpec& spec() const { return spec_; }

    // Programs an ID word as a programmer would (bits only ever cleared).
    void setIdWord(int k, std::uint16_t word);
    void setWeakCell(std::uint32_t address) override { setPulsesNeededAt(address, kNeverTakes); }
    void setConfigWriteFails(bool fails) override { configFails_ = fails; }
    static constexpr int kNeverTakes = 255;
    std::uint16_t blank() const { return spec_.core12 ? 0x0FFF : 0x3FFF; }

    // Faults: cells that need this many pulses, everywhere or at one program address.
    void setPulsesNeeded(int pulses);
    void setPulsesNeededAt(std::uint32_t address, int pulses);
    // Every programming pulse the part received: the counter address and its length.
    struct Pulse {
        std::uint32_t address;
        std::uint64_t lengthNs;
    };
    const std::vector<Pulse>& pulses() const { return pulses_; }

  protected:
    void enterProgramming(std::uint64_t ns) override;
    void leaveProgramming(std::uint64_t ns) override;
    bool isLoadCommand(int command) const override;
    bool isReadCommand(int command) const override { return command == 4; }
    void execute(std::uint64_t ns, int command) override;
    void load(std::uint64_t ns, int command, std::uint16_t word) override;
    std::uint16_t readValue(std::uint64_t ns, int command) override;
    std::uint32_t currentAddress() const override { return address_; }
    void commandFrameBegins(std::uint64_t ns) override;

  private:
    // The cell that an address of the counter reaches, or -1.
    int cellAt(std::uint32_t address) const;
    int configCell() const { return static_cast<int>(spec_.programWords) + 4; }
    std::uint16_t cellValue(int cell) const;
    void chargeCell(int cell, std::uint16_t pattern, int amount);
    bool refused(std::uint32_t address, std::string& why) const;
    void endPulse(std::uint64_t ns);
    void leaveWord(std::uint64_t ns);
    void increment();

    EpromPartSpec spec_;
    int width_;
    // Per cell (program words, 4 IDs, configuration word) and bit: the charge taken so far.
    std::vector<std::uint8_t> charge_;
    std::vector<std::uint8_t> needed_;

    std::uint32_t address_ = 0;
    std::uint16_t latch_ = 0x3FFF;
    bool pulseOn_ = false;
    std::uint64_t pulseStartNs_ = 0;
    std::uint64_t pulseEndNs_ = 0;  // the first clock of the command after begin programming
    bool pulseEndSeen_ = false;
    std::uint32_t pulseAddress_ = 0;
    std::uint16_t pulsePattern_ = 0;
    // The word under the counter: pulses given, and after how many it first read back.
    int wordPulses_ = 0;
    int verifiedAfter_ = 0;
    std::vector<Pulse> pulses_;
    bool configFails_ = false;
};

}  // namespace tolmak::sim

#pragma once
// What the EEPROM and the flash parts share: program memory, data memory, the ID words and the
// configuration word as cells the programmer writes, their code and data protection, the address
// counter, and the rules of a self-timed write cycle (the programmer leaves the part alone for the
// longest time its data sheet allows; leaving programming mode during a cycle loses it).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulated_pic.h"

namespace tolmak::sim {

// The configuration area of the 14-bit core, as the part's address counter counts it.
inline constexpr std::uint32_t kConfigArea = 0x2000;
inline constexpr std::uint32_t kDeviceIdAddress = 0x2006;
inline constexpr std::uint32_t kConfigWordAddress = 0x2007;
inline constexpr std::uint32_t kSecondWordAddress = 0x2008;  // CONFIG2, or the calibration word

// The 14-bit address counter one step on: program memory wraps within 13 bits, the configuration
// area (entered only by load configuration) within itself.
std::uint32_t incremented(std::uint32_t address);

// A self-timed cycle: the part is done after the typical time, but the programmer must leave it
// alone for the longest time its data sheet allows.
struct CycleTime {
    std::uint64_t typicalNs = 4'000'000;
    std::uint64_t maximumNs = 8'000'000;
};

// Where a part's protection bits sit.
struct ProtectionBits {
    std::uint16_t codeMask = 0;  // program memory protected while any of these bits is 0
    std::uint16_t dataMask = 0;  // data memory protected while any of these bits is 0
    ProtectionLayout layout = ProtectionLayout::Whole;
};

class WritablePic : public SimulatedPic {
  public:
    std::uint16_t programWord(std::uint32_t address) const override;
    void setProgramWord(std::uint32_t address, std::uint16_t word) override;
    void setConfigWord(std::uint16_t word) { config_ = word & 0x3FFF; }
    std::uint16_t idWord(int k) const { return ids_[k & 3]; }
    void setIdWord(int k, std::uint16_t word) { ids_[k & 3] = word & 0x3FFF; }
    std::uint16_t dataByte(std::uint32_t address) const override;
    void setDataByte(std::uint32_t address, std::uint8_t value);
    std::uint32_t programWords() const override {
        return static_cast<std::uint32_t>(program_.size());
    }
    std::uint32_t dataBytes() const override { return static_cast<std::uint32_t>(data_.size()); }
    bool codeProtected() const;
    // Whether a program address lies in the protected range.
    bool protectsAddress(std::uint32_t address) const;

    void setWeakCell(std::uint32_t address) override { weak_.push_back(address); }
    void setConfigWriteFails(bool fails) override { configFails_ = fails; }
    void setCycleFraction(double fraction) override { cycleFraction_ = fraction; }

  protected:
    WritablePic(std::string name, int vppLine, std::uint32_t programWords, std::uint32_t dataBytes,
                const ProtectionBits& protection);

    std::uint64_t busyUntil() const override { return ruleUntilNs_; }
    std::uint32_t currentAddress() const override { return address_; }

    bool dataProtected() const;
    // When a cycle of that time started at ns is done: anywhere between its typical and its
    // longest time, by the cycle fraction.
    std::uint64_t cycleDoneNs(std::uint64_t ns, const CycleTime& time) const;
    // Programming mode left at ns: inside a self-timed cycle's longest time is a broken rule, and
    // a cycle still running changes nothing.
    void leaveDuringCycle(std::uint64_t ns, bool& cycleActive, std::uint64_t cycleStartNs);

    std::vector<std::uint16_t> program_;
    std::vector<std::uint8_t> data_;
    std::uint16_t ids_[4] = {0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
    std::uint16_t config_ = 0x3FFF;
    std::uint32_t address_ = 0;
    std::uint64_t ruleUntilNs_ = 0;  // the end of the longest time of the last self-timed cycle
    std::vector<std::uint32_t> weak_;
    bool configFails_ = false;
    double cycleFraction_ = 0;

  private:
    ProtectionBits protection_;
};

}  // namespace tolmak::sim

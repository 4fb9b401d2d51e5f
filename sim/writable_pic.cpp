#include "sim/writable_pic.h"

#include <utility>

namespace tolmak::sim {

std::uint32_t incremented(std::uint32_t address) {
    if (address >= kConfigArea) return kConfigArea | ((address + 1) & 0x1FFF);
    return (address + 1) & 0x1FFF;
}

WritablePic::WritablePic(std::string name, int vppLine, std::uint32_t programWords,
                         std::uint32_t dataBytes, const ProtectionBits& protection)
    : SimulatedPic(std::move(name), vppLine, false),
      program_(programWords, 0x3FFF),
      data_(dataBytes, 0xFF),
      protection_(protection) {}

std::uint16_t WritablePic::programWord(std::uint32_t address) const {
    return program_[address % program_.size()];
}

void WritablePic::setProgramWord(std::uint32_t address, std::uint16_t word) {
    program_[address % program_.size()] = word & 0x3FFF;
}

std::uint16_t WritablePic::dataByte(std::uint32_t address) const {
    return data_.empty() ? 0xFF : data_[address % data_.size()];
}

void WritablePic::setDataByte(std::uint32_t address, std::uint8_t value) {
    if (!data_.empty()) data_[address % data_.size()] = value;
}

bool WritablePic::codeProtected() const {
    return (config_ & protection_.codeMask) != protection_.codeMask;
}

bool WritablePic::protectsAddress(std::uint32_t address) const {
    return address % programWords() >=
           firstProtectedAddress(protection_.layout, config_, protection_.codeMask, programWords());
}

bool WritablePic::dataProtected() const {
    return (config_ & protection_.dataMask) != protection_.dataMask;
}

std::uint64_t WritablePic::cycleDoneNs(std::uint64_t ns, const CycleTime& time) const {
    return ns + time.typicalNs +
           static_cast<std::uint64_t>(cycleFraction_ *
                                      static_cast<double>(time.maximumNs - time.typicalNs));
}

void WritablePic::leaveDuringCycle(std::uint64_t ns, bool& cycleActive,
                                   std::uint64_t cycleStartNs) {
    if (ns < ruleUntilNs_) {
        violation(ns, "programming mode left during a self-timed cycle", ns - cycleStartNs,
                  ruleUntilNs_ - cycleStartNs);
    }
    if (cycleActive) {
        note(ns, "the interrupted cycle changed nothing");
        cycleActive = false;
    }
    ruleUntilNs_ = 0;
}

}  // namespace tolmak::sim

#include "sim/eprom_pic.h"

#include <algorithm>

namespace tolmak::sim {

namespace {

constexpr std::uint32_t kConfigArea = 0x2000;
constexpr std::uint32_t kConfigWordAddress = 0x2007;
constexpr std::uint32_t kConfigWordAddress12 = 0xFFF;
constexpr std::uint8_t kFullCharge = 255;

}  // namespace

EpromPic::EpromPic(const EpromPartSpec& spec)
    : SimulatedPic(spec.name, spec.vppLine, spec.parity),
      spec_(spec),
      width_(spec.core12 ? 12 : 14),
      charge_((spec.programWords + 5) * static_cast<std::size_t>(spec.core12 ? 12 : 14), 0),
      needed_(spec.programWords + 5, static_cast<std::uint8_t>(spec.pulsesNeeded)) {
    for (const auto& [address, word] : spec.factoryWords)
        chargeCell(cellAt(address), word, kFullCharge);
    if (spec.factoryConfig != 0) chargeCell(configCell(), spec.factoryConfig, kFullCharge);
}

int EpromPic::cellAt(std::uint32_t address) const {
    const std::uint32_t words = spec_.programWords;
    if (spec_.core12) {
        if (address < words + 4) return static_cast<int>(address);
        if (address == kConfigWordAddress12) return configCell();
        return -1;
    }
    if (address < kConfigArea) return static_cast<int>(address % words);
    if (address < kConfigArea + 4) return static_cast<int>(words + (address - kConfigArea));
    if (address == kConfigWordAddress) return configCell();
    return -1;
}

std::uint16_t EpromPic::cellValue(int cell) const {
    unsigned value = 0;
    for (int bit = 0; bit < width_; ++bit) {
        if (charge_[cell * width_ + bit] < needed_[cell]) value |= 1u << bit;
    }
    return static_cast<std::uint16_t>(value);
}

void EpromPic::chargeCell(int cell, std::uint16_t pattern, int amount) {
    if (cell < 0) return;
    for (int bit = 0; bit < width_; ++bit) {
        if ((pattern >> bit) & 1) continue;
        std::uint8_t& c = charge_[cell * width_ + bit];
        c = static_cast<std::uint8_t>(std::min<int>(kFullCharge, c + amount));
    }
}

std::uint16_t EpromPic::programWord(std::uint32_t address) const {
    return cellValue(static_cast<int>(address % spec_.programWords));
}

void EpromPic::setProgramWord(std::uint32_t address, std::uint16_t word) {
    chargeCell(static_cast<int>(address % spec_.programWords), word, kFullCharge);
}

std::uint16_t EpromPic::configWord() const {
    return cellValue(configCell());
}

void EpromPic::setConfigWord(std::uint16_t word) {
    chargeCell(configCell(), word, kFullCharge);
}

std::uint16_t EpromPic::idWord(int k) const {
    return cellValue(static_cast<int>(spec_.programWords) + (k & 3));
}

void EpromPic::setIdWord(int k, std::uint16_t word) {
    chargeCell(static_cast<int>(spec_.programWords) + (k & 3), word, kFullCharge);
}

bool EpromPic::codeProtected() const {
    return (configWord() & spec_.codeProtectMask) != spec_.codeProtectMask;
}

bool EpromPic::protectsAddress(std::uint32_t address) const {
    return address >= firstProtectedAddress(spec_.protection, configWord(), spec_.codeProtectMask,
                                            spec_.programWords);
}

void EpromPic::setPulsesNeeded(int pulses) {
    std::fill(needed_.begin(), needed_.end(), static_cast<std::uint8_t>(pulses));
}

void EpromPic::setPulsesNeededAt(std::uint32_t address, int pulses) {
    needed_[address % spec_.programWords] = static_cast<std::uint8_t>(pulses);
}

bool EpromPic::refused(std::uint32_t address, std::string& why) const {
    const int cell = cellAt(address);
    if (cell < 0 || cell >= static_cast<int>(spec_.programWords)) return false;
    if (protectsAddress(static_cast<std::uint32_t>(cell))) {
        why = "programming refused: code protected";
        return true;
    }
    const std::uint16_t mask = spec_.protectedAreaMask;
    if (mask != 0 && static_cast<std::uint32_t>(cell) >= spec_.protectedAreaFrom &&
        (configWord() & mask) != mask) {
        why = "programming refused: calibration area protected";
        return true;
    }
    return false;
}

void EpromPic::enterProgramming(std::uint64_t) {
    address_ = spec_.core12 ? kConfigWordAddress12 : 0;
    wordPulses_ = verifiedAfter_ = 0;
    pulseOn_ = false;
}

void EpromPic::leaveProgramming(std::uint64_t ns) {
    if (pulseOn_) {
        violation(ns, "programming mode left during a programming pulse", ns - pulseStartNs_,
                  spec_.minPulseNs);
        pulseOn_ = false;
    }
    leaveWord(ns);
}

bool EpromPic::isLoadCommand(int command) const {
    return command == 2 || (command == 0 && !spec_.core12);
}

void EpromPic::commandFrameBegins(std::uint64_t ns) {
    if (pulseOn_ && !pulseEndSeen_) {
        pulseEndNs_ = ns;
        pulseEndSeen_ = true;
    }
}

void EpromPic::endPulse(std::uint64_t ns) {
    pulseOn_ = false;
    // The frame of the next command already counts against the pulse: the programmer's wait
    // ends at its first clock.
    const std::uint64_t length = (pulseEndSeen_ ? pulseEndNs_ : ns) - pulseStartNs_;
    pulses_.push_back({pulseAddress_, length});
    if (length < spec_.minPulseNs) {
        violation(ns, "programming pulse too short", length, spec_.minPulseNs);
        return;
    }
    std::string why;
    if (refused(pulseAddress_, why)) return note(ns, why);
    const int cell = cellAt(pulseAddress_);
    if (cell < 0) return note(ns, "programming pulse at an address without memory");
    if (cell == configCell() && configFails_) return note(ns, "configuration pulse did not take");
    chargeCell(cell, pulsePattern_, 1);
    if (pulseAddress_ == address_) ++wordPulses_;
}

void EpromPic::leaveWord(std::uint64_t ns) {
    if (cellAt(address_) == configCell()) {
        if (wordPulses_ > 0 && wordPulses_ < spec_.configPulses) {
            violation(ns, "configuration word given too few pulses", wordPulses_,
                      spec_.configPulses);
        }
    } else if (verifiedAfter_ > 0) {
        const int extra = wordPulses_ - verifiedAfter_;
        const int needed = spec_.overProgramFactor * verifiedAfter_;
        if (extra < needed) violation(ns, "too few over-programming pulses", extra, needed);
    }
    wordPulses_ = verifiedAfter_ = 0;
}

void EpromPic::increment() {
    if (spec_.core12) {
        address_ = (address_ + 1) & 0xFFF;
    } else if (address_ >= kConfigArea) {
        address_ = kConfigArea | ((address_ + 1) & 0x1FFF);
    } else {
        address_ = (address_ + 1) & 0x1FFF;
    }
}

void EpromPic::execute(std::uint64_t ns, int command) {
    if (pulseOn_ && command != 14) {
        violation(ns, "command during a programming pulse", ns - pulseStartNs_, 0);
        endPulse(ns);
    }
    switch (command) {
        case 6:
            leaveWord(ns);
            increment();
            break;
        case 8:
            pulseOn_ = true;
            pulseStartNs_ = ns;
            pulseEndSeen_ = false;
            pulseAddress_ = address_;
            pulsePattern_ = latch_;
            break;
        case 14:
            if (pulseOn_) {
                endPulse(ns);
            } else {
                note(ns, "end programming without a pulse");
            }
            break;
        default:
            note(ns, "command not known to this part");
            break;
    }
}

void EpromPic::load(std::uint64_t ns, int command, std::uint16_t word) {
    if (pulseOn_) {
        violation(ns, "command during a programming pulse", ns - pulseStartNs_, 0);
        endPulse(ns);
    }
    latch_ = static_cast<std::uint16_t>(word & blank());
    if (command == 0) {
        leaveWord(ns);
        address_ = kConfigArea;
    }
}

std::uint16_t EpromPic::readValue(std::uint64_t ns, int) {
    if (pulseOn_) {
        violation(ns, "command during a programming pulse", ns - pulseStartNs_, 0);
        endPulse(ns);
    }
    const int cell = cellAt(address_);
    std::uint16_t value = cell < 0 ? blank() : cellValue(cell);
    if (wordPulses_ > 0 && verifiedAfter_ == 0 && value == latch_) verifiedAfter_ = wordPulses_;
    if (cell >= 0 && cell < static_cast<int>(spec_.programWords) &&
        protectsAddress(static_cast<std::uint32_t>(cell))) {
        value = spec_.core12 ? scrambled12(value) : scrambled14(value);
    }
    if (cell == configCell() && codeProtected()) value &= kConfigReadableUnderProtection;
    // The 12-bit parts leave the two upper bits of the frame released.
    return spec_.core12 ? static_cast<std::uint16_t>(value | 0x3000) : value;
}

}  // namespace tolmak::sim

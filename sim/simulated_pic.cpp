#include "sim/simulated_pic.h"

#include <algorithm>

namespace tolmak::sim {

namespace {

int parityOf(std::uint16_t word, int firstBit) {
    int p = 0;
    for (int bit = firstBit; bit < 14; bit += 2) p ^= (word >> bit) & 1;
    return p;
}

PicEvent event(std::uint64_t ns, PicEvent::Kind kind, int command = -1, std::uint16_t data = 0,
               std::uint32_t address = 0) {
    PicEvent e;
    e.ns = ns;
    e.kind = kind;
    e.command = command;
    e.data = data;
    e.address = address;
    return e;
}

}  // namespace

std::uint32_t firstProtectedAddress(ProtectionLayout layout, std::uint16_t config,
                                    std::uint16_t cpMask, std::uint32_t words) {
    if ((config & cpMask) == cpMask) return words;
    if (layout == ProtectionLayout::Whole) return 0;
    // The pairs repeat: CP1 on the odd bits of the mask, CP0 on the even ones; a bit of either
    // programmed anywhere counts.
    constexpr std::uint16_t kOddBits = 0x2AAA, kEvenBits = 0x1555;
    const std::uint16_t cp1Bits = cpMask & kOddBits, cp0Bits = cpMask & kEvenBits;
    const bool cp1 = (config & cp1Bits) == cp1Bits, cp0 = (config & cp0Bits) == cp0Bits;
    constexpr std::uint32_t kLastBlockWords = 256;
    if (cp1 && !cp0) {  // 10
        return layout == ProtectionLayout::LastBlock && words > kLastBlockWords
                   ? words - kLastBlockWords
                   : words / 2;
    }
    if (!cp1 && cp0) {  // 01
        return layout == ProtectionLayout::LastBlock ? words / 2 : words / 4;
    }
    return 0;
}

std::uint16_t scrambled14(std::uint16_t word) {
    const unsigned low = word & 0x7Fu, high = (word >> 7) & 0x7Fu;
    return static_cast<std::uint16_t>(low | ((high ^ low) << 7));
}

std::uint16_t scrambled12(std::uint16_t word) {
    const unsigned low = word & 0x3Fu, high = (word >> 6) & 0x3Fu;
    return static_cast<std::uint16_t>(low | ((high ^ low) << 6));
}

SimulatedPic::SimulatedPic(std::string name, int vppLine, bool parity)
    : name_(std::move(name)), vppLine_(vppLine), parity_(parity) {}

std::vector<int> SimulatedPic::commands() const {
    std::vector<int> list;
    for (const PicEvent& e : trace_) {
        if (e.kind == PicEvent::Kind::Command || e.kind == PicEvent::Kind::Load ||
            e.kind == PicEvent::Kind::Read) {
            list.push_back(e.command);
        }
    }
    return list;
}

void SimulatedPic::clearRecords() {
    trace_.clear();
    violations_.clear();
}

void SimulatedPic::note(std::uint64_t ns, const std::string& text) {
    PicEvent e;
    e.ns = ns;
    e.kind = PicEvent::Kind::Note;
    e.address = currentAddress();
    e.text = text;
    record(std::move(e));
}

void SimulatedPic::violation(std::uint64_t ns, const std::string& rule, std::uint64_t measured,
                             std::uint64_t limit) {
    violations_.push_back({ns, rule, measured, limit, programming_ ? currentAddress() : 0});
}

void SimulatedPic::pinsChanged(std::uint64_t ns, const PinLevels& pins) {
    const PinLevels old = pins_;
    pins_ = pins;
    if (!old.vdd && pins.vdd) record(event(ns, PicEvent::Kind::PowerOn));
    if (old.vdd && !pins.vdd) {
        if (old.mclr && pins.mclr) violation(ns, "supply removed before programming voltage", 0, 0);
        if (programming_) {
            leaveProgramming(ns);
            programming_ = false;
            record(event(ns, PicEvent::Kind::LeaveProgramming));
        }
        releaseOutput(ns);
        record(event(ns, PicEvent::Kind::PowerOff));
    }
    if (!old.mclr && pins.mclr) {
        if (!pins.vdd) {
            violation(ns, "programming voltage without supply", 0, 0);
        } else {
            // Clock and data must be held low while the programming voltage rises.
            if (pins.clk || pins.data) {
                violation(ns, "clock or data high as programming voltage rose", 0, 0);
            }
            programming_ = true;
            vppRoseNs_ = ns;
            firstClockSeen_ = false;
            phase_ = Phase::Command;
            bitCount_ = 0;
            shift_ = 0;
            frameEnded_ = false;
            fellSinceChange_ = false;
            releaseOutput(ns);
            record(event(ns, PicEvent::Kind::EnterProgramming));
            enterProgramming(ns);
        }
    }
    if (old.mclr && !pins.mclr && programming_) {
        if (phase_ != Phase::Command || bitCount_ != 0)
            note(ns, "programming mode left inside a frame");
        leaveProgramming(ns);
        programming_ = false;
        releaseOutput(ns);
        record(event(ns, PicEvent::Kind::LeaveProgramming));
    }
    if (!programming_ || !pins.vdd) return;
    if (old.data != pins.data) dataChanged(ns);
    if (!old.clk && pins.clk) clockRose(ns);
    if (old.clk && !pins.clk) clockFell(ns);
}

bool SimulatedPic::drivesLow(std::uint64_t ns) const {
    if (!programming_) return false;
    return ns >= outputChangedNs_ + limits_.outputValidNs ? outputLow_ : previousOutputLow_;
}

bool SimulatedPic::sampleDrivesLow(std::uint64_t ns) {
    if (programming_ && phase_ == Phase::Read && ns < outputChangedNs_ + limits_.outputValidNs) {
        violation(ns, "data out sampled before it was valid", ns - outputChangedNs_,
                  limits_.outputValidNs);
    }
    return drivesLow(ns);
}

void SimulatedPic::releaseOutput(std::uint64_t ns) {
    previousOutputLow_ = outputLow_;
    outputLow_ = false;
    outputChangedNs_ = ns;
}

void SimulatedPic::dataChanged(std::uint64_t ns) {
    // While the part drives a read the line is its own; the rules bind the programmer's data.
    if (phase_ != Phase::Read && fellSinceChange_ && ns - lastFallNs_ < limits_.dataHoldNs) {
        violation(ns, "data in changed too soon after the clock fell", ns - lastFallNs_,
                  limits_.dataHoldNs);
        // The latch took the new level: the bit of the last edge comes out as it is now.
        if (bitCount_ > 0) {
            const unsigned bit = 1u << (bitCount_ - 1);
            shift_ = pins_.data ? (shift_ | bit) : (shift_ & ~bit);
        }
    }
    levelBeforeChange_ = !pins_.data;
    fellSinceChange_ = false;
    lastDataChangeNs_ = ns;
}

void SimulatedPic::clockRose(std::uint64_t ns) {
    if (!firstClockSeen_) {
        firstClockSeen_ = true;
        if (ns - vppRoseNs_ < limits_.afterVppNs) {
            violation(ns, "first clock too soon after programming voltage", ns - vppRoseNs_,
                      limits_.afterVppNs);
        }
    }
    if (busyUntil() > ns) {
        violation(ns, "clock during a self-timed cycle", 0, busyUntil() - ns);
    }
    if (bitCount_ == 0 && frameEnded_ && ns - frameEndNs_ < limits_.betweenFramesNs) {
        violation(ns, "next command or data too soon after the last clock", ns - frameEndNs_,
                  limits_.betweenFramesNs);
        // The part is still finishing the last frame: the first bit of this one comes out wrong.
        spacingBroken_ = true;
    }
    if (phase_ == Phase::Read) {
        // Clock 1 is the start bit and the last clock the stop bit; the part drives the others.
        const int clock = bitCount_;
        const int firstData = parity_ ? 3 : 1;
        bool one = true;
        if (parity_ && clock == 1) one = parityOf(readWord_, 0) == 1;
        if (parity_ && clock == 2) one = parityOf(readWord_, 1) == 0;
        if (clock >= firstData && clock < firstData + 14)
            one = (readWord_ >> (clock - firstData)) & 1;
        previousOutputLow_ = drivesLow(ns);
        outputLow_ = !one;
        outputChangedNs_ = ns;
    }
}

void SimulatedPic::clockFell(std::uint64_t ns) {
    bool bit = pins_.data;
    if (phase_ != Phase::Read && ns - lastDataChangeNs_ < limits_.dataSetupNs) {
        violation(ns, "data in not set up before the clock fell", ns - lastDataChangeNs_,
                  limits_.dataSetupNs);
        // The input latch still held the level from before the change.
        bit = levelBeforeChange_;
    }
    if (phase_ != Phase::Read && spacingBroken_) bit = !bit;
    spacingBroken_ = false;
    lastFallNs_ = ns;
    // Only a falling edge that latches input data needs the data held after it; the clocks of a
    // read latch nothing, the last one included.
    fellSinceChange_ = phase_ != Phase::Read;
    auto endFrame = [&] {
        bitCount_ = 0;
        shift_ = 0;
        phase_ = Phase::Command;
        frameEnded_ = true;
        frameEndNs_ = ns;
    };
    switch (phase_) {
        case Phase::Command: {
            shift_ |= static_cast<unsigned>(bit) << bitCount_;
            if (++bitCount_ < 6) return;
            const int command = static_cast<int>(shift_);
            endFrame();
            if (isLoadCommand(command)) {
                phase_ = Phase::Load;
                pendingCommand_ = command;
            } else if (isReadCommand(command)) {
                readWord_ = readValue(ns, command) & 0x3FFF;
                if (command == 4 && std::find(readFaults_.begin(), readFaults_.end(),
                                              currentAddress()) != readFaults_.end()) {
                    readWord_ ^= 1;
                }
                phase_ = Phase::Read;
                pendingCommand_ = command;
                record(event(ns, PicEvent::Kind::Read, command, readWord_, currentAddress()));
            } else {
                record(event(ns, PicEvent::Kind::Command, command, 0, currentAddress()));
                execute(ns, command);
            }
            return;
        }
        case Phase::Load: {
            shift_ |= static_cast<unsigned>(bit) << bitCount_;
            if (++bitCount_ < frameClocks()) return;
            const int firstData = parity_ ? 3 : 1;
            const auto word = static_cast<std::uint16_t>((shift_ >> firstData) & 0x3FFF);
            if (parity_) {
                const int p0 = (shift_ >> 1) & 1, p1 = (shift_ >> 2) & 1;
                if (p0 != parityOf(word, 0) || p1 != (parityOf(word, 1) ^ 1)) {
                    note(ns, "parity bits do not match the data word");
                }
            }
            const int command = pendingCommand_;
            endFrame();
            record(event(ns, PicEvent::Kind::Load, command, word, currentAddress()));
            load(ns, command, word);
            return;
        }
        case Phase::Read:
            if (++bitCount_ < frameClocks()) return;
            endFrame();
            releaseOutput(ns);
            return;
    }
}

}  // namespace tolmak::sim

#include "sim/simulated_pic.h"

#include <algorithm>

namespace tolmak::sim {

namespace {

constexpr int kCommandClocks = 6;
// Read data from program memory: the command whose words a read fault changes.
constexpr int kReadProgramCommand = 4;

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

void SimulatedPic::setTraceKept(bool kept) {
    traceKept_ = kept;
    if (!kept) std::vector<PicEvent>().swap(trace_);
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

void SimulatedPic::enter(std::uint64_t ns) {
    programming_ = true;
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

void SimulatedPic::pinsChanged(std::uint64_t ns, const PinLevels& pins) {
    const PinLevels old = pins_;
    pins_ = pins;
    if (!old.vdd && pins.vdd) supplyRose(ns);
    if (old.vdd && !pins.vdd) supplyFell(ns, old);
    if (!old.mclr && pins.mclr) vppRose(ns);
    if (old.mclr && !pins.mclr && programming_) vppFell(ns);
    if (!programming_ && ((old.mclr && !pins.mclr) || (old.vdd && !pins.vdd))) idleReset();
    if (!programming_ && pins.vdd && !pins.mclr && old.clk && !pins.clk)
        idleClockFell(ns, pins.data);
    if (!programming_ || !pins.vdd) return;
    if (old.data != pins.data) dataChanged(ns);
    if (!old.clk && pins.clk) clockRose(ns);
    if (old.clk && !pins.clk) clockFell(ns);
}

void SimulatedPic::supplyRose(std::uint64_t ns) {
    vddOnNs_ = ns;
    record(event(ns, PicEvent::Kind::PowerOn));
    if (!pins_.mclr || !entersVppFirst()) return;
    // Programming voltage first: the part comes out of reset in programming mode.
    if (pins_.clk || pins_.data) violation(ns, "clock or data high as the supply rose", 0, 0);
    const std::uint64_t limit = supply_.vppRiseNs + limits_.vppBeforeVddNs;
    if (ns - vppRoseNs_ < limit)
        violation(ns, "supply raised too soon after programming voltage", ns - vppRoseNs_, limit);
    firstClockFromNs_ = ns + supply_.vddSettleNs + limits_.afterVddNs;
    enter(ns);
}

void SimulatedPic::supplyFell(std::uint64_t ns, const PinLevels& old) {
    // Parts entered programming voltage first leave supply first, so that no program runs.
    if (old.mclr && pins_.mclr && !entersVppFirst())
        violation(ns, "supply removed before programming voltage", 0, 0);
    if (programming_) leave(ns);
    if (running_) note(ns, "the part stopped running its program");
    running_ = false;
    releaseOutput(ns);
    record(event(ns, PicEvent::Kind::PowerOff));
}

void SimulatedPic::vppRose(std::uint64_t ns) {
    vppRoseNs_ = ns;
    if (pins_.lowVoltage) {
        // PGM raised and MCLR at Vdd: only a part whose LVP bit is set takes that as an entry.
        if (!pins_.vdd) {
            violation(ns, "MCLR at Vdd with PGM high but without supply", 0, 0);
            return;
        }
        if (!lowVoltageEnabled())
            violation(ns, "low-voltage entry into a part with its LVP bit clear", 0, 0);
        vppRoseOnSupply(ns);
        return;
    }
    if (!pins_.vdd) {
        vppRoseWithoutSupply(ns);
    } else if (running_ || runningBeforeVpp(ns, vddOnNs_)) {
        // MCLR is an input of the program: the programming voltage reaches no reset logic.
        if (!running_) {
            violation(ns, "supply first into a part that runs its program", ns - vddOnNs_, 0);
            note(ns, "the part runs its program and ignores the programming voltage");
        }
        running_ = true;
    } else {
        vppRoseOnSupply(ns);
    }
}

void SimulatedPic::vppRoseWithoutSupply(std::uint64_t ns) {
    if (!entersVppFirst()) {
        violation(ns, "programming voltage without supply", 0, 0);
    } else if (pins_.clk || pins_.data) {
        violation(ns, "clock or data high as programming voltage rose", 0, 0);
    }
}

void SimulatedPic::vppRoseOnSupply(std::uint64_t ns) {
    // Clock and data must be held low while the programming voltage rises.
    if (pins_.clk || pins_.data)
        violation(ns, "clock or data high as programming voltage rose", 0, 0);
    if (ns - vddOnNs_ < supply_.vddSettleNs) {
        violation(ns, "programming voltage raised before the supply settled", ns - vddOnNs_,
                  supply_.vddSettleNs);
    }
    // The hold time runs from the moment the programming voltage has risen to its level.
    firstClockFromNs_ = ns + supply_.vppRiseNs + limits_.afterVppNs;
    enter(ns);
}

void SimulatedPic::vppFell(std::uint64_t ns) {
    if (phase_ != Phase::Command || bitCount_ != 0)
        note(ns, "programming mode left inside a frame");
    leave(ns);
    releaseOutput(ns);
}

void SimulatedPic::leave(std::uint64_t ns) {
    leaveProgramming(ns);
    programming_ = false;
    record(event(ns, PicEvent::Kind::LeaveProgramming));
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
        if (ns < firstClockFromNs_) {
            violation(ns, "first clock too soon after programming voltage", ns - vppRoseNs_,
                      firstClockFromNs_ - vppRoseNs_);
        }
    }
    // Between frames the longer spacing below applies.
    if (bitCount_ > 0 && ns - lastFallNs_ < limits_.clockLowNs)
        violation(ns, "clock low too short", ns - lastFallNs_, limits_.clockLowNs);
    lastRiseNs_ = ns;
    if (phase_ == Phase::Command && bitCount_ == 0) commandFrameBegins(ns);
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
    if (firstClockSeen_ && ns - lastRiseNs_ < limits_.clockHighNs)
        violation(ns, "clock high too short", ns - lastRiseNs_, limits_.clockHighNs);
    const bool bit = latchedBit(ns);
    lastFallNs_ = ns;
    // Only a falling edge that latches input data needs the data held after it; the clocks of a
    // read latch nothing, the last one included.
    fellSinceChange_ = phase_ != Phase::Read;
    switch (phase_) {
        case Phase::Command:
            shift_ |= static_cast<unsigned>(bit) << bitCount_;
            if (++bitCount_ == kCommandClocks) commandReceived(ns);
            return;
        case Phase::Load:
            shift_ |= static_cast<unsigned>(bit) << bitCount_;
            if (++bitCount_ == frameClocks()) wordLoaded(ns);
            return;
        case Phase::Read:
            if (++bitCount_ < frameClocks()) return;
            endFrame(ns);
            releaseOutput(ns);
            return;
    }
}

bool SimulatedPic::latchedBit(std::uint64_t ns) {
    bool bit = pins_.data;
    if (phase_ != Phase::Read && ns - lastDataChangeNs_ < limits_.dataSetupNs) {
        violation(ns, "data in not set up before the clock fell", ns - lastDataChangeNs_,
                  limits_.dataSetupNs);
        // The input latch still held the level from before the change.
        bit = levelBeforeChange_;
    }
    if (phase_ != Phase::Read && spacingBroken_) bit = !bit;
    spacingBroken_ = false;
    return bit;
}

void SimulatedPic::endFrame(std::uint64_t ns) {
    bitCount_ = 0;
    shift_ = 0;
    phase_ = Phase::Command;
    frameEnded_ = true;
    frameEndNs_ = ns;
}

void SimulatedPic::commandReceived(std::uint64_t ns) {
    const int command = static_cast<int>(shift_);
    endFrame(ns);
    if (isLoadCommand(command)) {
        phase_ = Phase::Load;
        pendingCommand_ = command;
    } else if (isReadCommand(command)) {
        readWord_ = readValue(ns, command) & 0x3FFF;
        if (command == kReadProgramCommand) {
            for (const ReadFault& f : readFaults_)
                if (f.address == currentAddress()) readWord_ ^= f.mask;
            readWord_ &= 0x3FFF;
        }
        phase_ = Phase::Read;
        pendingCommand_ = command;
        record(event(ns, PicEvent::Kind::Read, command, readWord_, currentAddress()));
    } else {
        record(event(ns, PicEvent::Kind::Command, command, 0, currentAddress()));
        execute(ns, command);
    }
}

void SimulatedPic::wordLoaded(std::uint64_t ns) {
    const int firstData = parity_ ? 3 : 1;
    const auto word = static_cast<std::uint16_t>((shift_ >> firstData) & 0x3FFF);
    if (parity_) {
        const int p0 = (shift_ >> 1) & 1, p1 = (shift_ >> 2) & 1;
        if (p0 != parityOf(word, 0) || p1 != (parityOf(word, 1) ^ 1))
            note(ns, "parity bits do not match the data word");
    }
    const int command = pendingCommand_;
    endFrame(ns);
    record(event(ns, PicEvent::Kind::Load, command, word, currentAddress()));
    load(ns, command, word);
}

}  // namespace tolmak::sim

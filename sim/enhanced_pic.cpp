#include "sim/enhanced_pic.h"

#include <algorithm>

namespace tolmak::sim {

namespace {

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

constexpr std::uint32_t kProgramSpace = 0x8000;
constexpr std::uint32_t kUserIds = 4;
constexpr std::uint32_t kConfigAreaEnd = 0x8100;

// CONFIG1's bits the simulator acts on.
constexpr std::uint16_t kCp = 0x0080;
constexpr std::uint16_t kCpd = 0x0100;
constexpr std::uint16_t kMclre = 0x0040;
constexpr std::uint16_t kPwrte = 0x0020;  // 1: the power-up timer is off
constexpr std::uint16_t kFosc = 0x0007;
constexpr std::uint16_t kIntosc = 0x0004;
constexpr std::uint16_t kLvp = 0x2000;  // in CONFIG2

constexpr std::uint64_t kUs = 1'000;
constexpr std::uint64_t kMs = 1'000'000;
// As on the older flash parts: with the power-up timer off a part on its internal oscillator runs
// code almost at once; with it on, after the timer's shortest time.
constexpr std::uint64_t kStartUpNs = 10 * kUs;
constexpr std::uint64_t kShortestPowerUpTimerNs = 28 * kMs;

bool inConfigArea(std::uint32_t address) {
    return address >= kEnhancedConfigArea;
}

}  // namespace

const EnhancedFamily kEnhancedFamily182x{"182x", 0x3703, {}};
const EnhancedFamily kEnhancedFamily193x{"193x", 0x3733, {}};

const std::vector<EnhancedPartSpec>& enhancedParts() {
    // Latches, row-erase sizes and device IDs: see docs/enhanced_parts_facts.md (not confirmed).
    // The calibration words are invented factory values: anything not blank shows a programmer
    // that erased or overwrote them.
    static const std::vector<EnhancedPartSpec> parts = [] {
        const EnhancedFamily* a = &kEnhancedFamily182x;
        const EnhancedFamily* b = &kEnhancedFamily193x;
        std::vector<EnhancedPartSpec> list = {
            {"PIC12F1822", a, 2048, 256, 16, 16, 0x2700, {}},
            {"PIC12F1840", a, 4096, 256, 32, 32, 0x1B80, {}},
            {"PIC16F1823", a, 2048, 256, 16, 16, 0x2720, {}},
            {"PIC16F1825", a, 8192, 256, 32, 32, 0x2760, {}},
            {"PIC16F1826", a, 2048, 256, 8, 32, 0x2780, {}},
            {"PIC16F1827", a, 4096, 256, 8, 32, 0x27A0, {}},
            {"PIC16F1829", a, 8192, 256, 32, 32, 0x27E0, {}},
            {"PIC16F1847", a, 8192, 256, 32, 32, 0x1480, {}},
            {"PIC16F1933", b, 4096, 256, 8, 32, 0x2300, {}},
            {"PIC16F1934", b, 4096, 256, 8, 32, 0x2360, {}},
            {"PIC16F1936", b, 8192, 256, 8, 32, 0x2340, {}},
            {"PIC16F1937", b, 8192, 256, 8, 32, 0x23A0, {}},
            {"PIC16F1938", b, 16384, 256, 8, 32, 0x2380, {}},
            {"PIC16F1939", b, 16384, 256, 8, 32, 0x23C0, {}},
        };
        for (EnhancedPartSpec& p : list) {
            p.calibration[0] = 0x1E5A;
            p.calibration[1] = 0x2C3D;
        }
        return list;
    }();
    return parts;
}

EnhancedPic::EnhancedPic(const EnhancedPartSpec& spec)
    : WritablePic(spec.name, 1, spec.programWords, spec.dataBytes, ProtectionBits{kCp, kCpd}),
      spec_(spec),
      latches_(spec.latches, 0x3FFF) {}

std::uint16_t EnhancedPic::config2Word() const {
    return static_cast<std::uint16_t>((config2_ | ~spec_.family->config2Mask) & 0x3FFF);
}

bool EnhancedPic::setInternalOscillatorNoMclr() {
    config_ = static_cast<std::uint16_t>((config_ & ~(kFosc | kMclre)) | kIntosc | kPwrte);
    config2_ &= static_cast<std::uint16_t>(~kLvp);  // with LVP set, MCLR stays the reset pin
    return true;
}

bool EnhancedPic::runsOnSupply() const {
    return !lvpBit() && (config_ & kMclre) == 0 && (config_ & kFosc) == kIntosc;
}

bool EnhancedPic::runningBeforeVpp(std::uint64_t ns, std::uint64_t vddOnNs) const {
    if (!runsOnSupply()) return false;
    const std::uint64_t startUp =
        kStartUpNs + ((config_ & kPwrte) != 0 ? 0 : kShortestPowerUpTimerNs);
    return ns - vddOnNs >= startUp;
}

void EnhancedPic::idleClockFell(std::uint64_t ns, bool data) {
    if (!lvpBit()) {
        if (!keyNoted_) note(ns, "key sequence ignored: low-voltage programming is off");
        keyNoted_ = true;
        return;
    }
    ++keyClocks_;
    if (keyClocks_ <= 32) {
        if (data) key_ |= std::uint32_t{1} << (keyClocks_ - 1);
        if (keyClocks_ == 32 && key_ != kLowVoltageKey) note(ns, "wrong key sequence");
    } else if (keyClocks_ > 33 && !keyNoted_) {
        // A 33rd clock is taken and ignored; more spoil the key.
        note(ns, "too many clocks in the key sequence");
        keyNoted_ = true;
    }
}

void EnhancedPic::idleReset() {
    key_ = 0;
    keyClocks_ = 0;
    keyNoted_ = false;
}

void EnhancedPic::enterProgramming(std::uint64_t ns) {
    lowVoltageSession_ = keyClocks_ >= 32 && keyClocks_ <= 33 && key_ == kLowVoltageKey;
    if (lowVoltageSession_) note(ns, "entered by the key sequence");
    idleReset();
    address_ = 0;
    std::fill(latches_.begin(), latches_.end(), 0x3FFF);
    dataLatch_ = 0xFF;
    lastLoadData_ = false;
    cycle_ = {};
    ruleUntilNs_ = 0;
}

void EnhancedPic::leaveProgramming(std::uint64_t ns) {
    settle(ns);
    if (cycle_.active && cycle_.external) {
        note(ns, "programming mode left before the end of an externally timed write");
        cycle_ = {};
    }
    leaveDuringCycle(ns, cycle_.active, cycle_.startNs);
    cycle_ = {};
    lowVoltageSession_ = false;
    idleReset();
}

bool EnhancedPic::isLoadCommand(int command) const {
    return command == kLoadConfiguration || command == kLoadProgram || command == kLoadData;
}

bool EnhancedPic::isReadCommand(int command) const {
    return command == kReadProgram || command == kReadData;
}

void EnhancedPic::commandFrameBegins(std::uint64_t ns) {
    settle(ns);
}

void EnhancedPic::settle(std::uint64_t ns) {
    if (!cycle_.active || cycle_.external) return;
    if (ns >= cycle_.doneNs) {
        complete(ns, cycle_);
    } else {
        note(ns, "the interrupted cycle changed nothing");
    }
    cycle_ = {};
}

void EnhancedPic::interruptExternal(std::uint64_t ns) {
    if (!cycle_.active || !cycle_.external) return;
    violation(ns, "command before the end of an externally timed write", ns - cycle_.startNs,
              times().externalMinNs);
    note(ns, "the interrupted cycle changed nothing");
    cycle_ = {};
}

void EnhancedPic::start(std::uint64_t ns, Cycle cycle, const CycleTime& time, bool external) {
    cycle.active = true;
    cycle.external = external;
    cycle.startNs = ns;
    cycle.doneNs = cycleDoneNs(ns, time);
    if (!external) ruleUntilNs_ = ns + time.maximumNs;
    cycle_ = std::move(cycle);
}

void EnhancedPic::execute(std::uint64_t ns, int command) {
    if (command != kEndExternal) interruptExternal(ns);
    switch (command) {
        case kIncrement:
            address_ = inConfigArea(address_) ? kEnhancedConfigArea | ((address_ + 1) & 0xFF)
                                              : (address_ + 1) & (kProgramSpace - 1);
            return;
        case kResetAddress:
            address_ = 0;
            return;
        case kBeginInternal:
            begin(ns, false);
            return;
        case kBeginExternal:
            begin(ns, true);
            return;
        case kEndExternal:
            endExternal(ns);
            return;
        case kBulkEraseProgram:
            bulkErase(ns, true);
            return;
        case kBulkEraseData:
            bulkErase(ns, false);
            return;
        case kRowErase:
            rowErase(ns);
            return;
        default:
            violation(ns, "command not accepted by this part", static_cast<std::uint64_t>(command),
                      0);
            return;
    }
}

void EnhancedPic::load(std::uint64_t ns, int command, std::uint16_t word) {
    interruptExternal(ns);
    if (command == kLoadData) {
        dataLatch_ = static_cast<std::uint8_t>(word & 0xFF);
        lastLoadData_ = true;
        return;
    }
    if (command == kLoadConfiguration) address_ = kEnhancedConfigArea;
    latches_[address_ % spec_.latches] = word & 0x3FFF;
    lastLoadData_ = false;
}

std::uint16_t EnhancedPic::readProgramSpace() const {
    const std::uint32_t a = address_;
    if (!inConfigArea(a)) {
        if (a >= programWords()) return 0x3FFF;  // not implemented: reads blank, never aliases
        return codeProtected() ? 0x0000 : program_[a];
    }
    if (a < kEnhancedConfigArea + kUserIds) return ids_[a - kEnhancedConfigArea];
    switch (a) {
        case kEnhancedDeviceId:
            return spec_.deviceId;
        case kEnhancedConfig1:
            return config_;
        case kEnhancedConfig2:
            return config2Word();
        case kEnhancedCalibration:
        case kEnhancedCalibration + 1:
            return spec_.calibration[a - kEnhancedCalibration];
        default:
            return 0x0000;  // reserved
    }
}

std::uint16_t EnhancedPic::readValue(std::uint64_t ns, int command) {
    interruptExternal(ns);
    if (command == kReadProgram) return readProgramSpace();
    // The upper six bits stay released and read 1.
    const std::uint16_t byte = dataProtected() ? 0x00 : dataByte(address_ & 0xFF);
    return static_cast<std::uint16_t>(0x3F00 | byte);
}

void EnhancedPic::begin(std::uint64_t ns, bool external) {
    Cycle c;
    c.address = address_;
    if (lastLoadData_) {
        if (external) {
            violation(ns, "externally timed write of a data byte", 0, 0);
            note(ns, "data memory is written only internally timed");
            return;
        }
        if (dataProtected()) {
            note(ns, "write to protected data memory ignored");
            return;
        }
        c.op = Op::WriteData;
        c.byte = dataLatch_;
        start(ns, c, times().dataByte, false);
        return;
    }
    const std::uint32_t a = address_;
    if (!inConfigArea(a)) {
        if (codeProtected()) {
            note(ns, "write to protected program memory ignored");
            return;
        }
        if (a >= programWords()) {
            note(ns, "write above program memory ignored");
            return;
        }
        c.op = Op::WriteRow;
        c.address = a - a % spec_.latches;
        c.words = latches_;
        start(ns, c, times().programRow, external);
    } else if (a < kEnhancedConfigArea + kUserIds) {
        c.op = Op::WriteIds;
        c.words = latches_;
        start(ns, c, times().programRow, external);
    } else if (a == kEnhancedConfig1 || a == kEnhancedConfig2) {
        c.op = Op::WriteConfig;
        c.words = {latches_[a % spec_.latches]};
        start(ns, c, times().configWord, external);
    } else {
        violation(ns, "write to a read-only location", a, 0);
        note(ns, "read-only location not written");
        return;
    }
    std::fill(latches_.begin(), latches_.end(), 0x3FFF);  // the latches go back to 1
}

void EnhancedPic::endExternal(std::uint64_t ns) {
    if (!cycle_.active || !cycle_.external) {
        note(ns, "end without an externally timed write");
        return;
    }
    const std::uint64_t took = ns - cycle_.startNs;
    if (took < times().externalMinNs) {
        violation(ns, "externally timed write ended too soon", took, times().externalMinNs);
        note(ns, "the interrupted cycle changed nothing");
    } else {
        if (took > times().externalMaxNs)
            violation(ns, "externally timed write ended too late", took, times().externalMaxNs);
        complete(ns, cycle_);
    }
    cycle_ = {};
    ruleUntilNs_ = ns + times().dischargeNs;
}

void EnhancedPic::bulkErase(std::uint64_t ns, bool program) {
    Cycle c;
    c.address = address_;
    c.op = program ? Op::BulkProgram : Op::BulkData;
    start(ns, c, times().bulkErase, false);
}

void EnhancedPic::rowErase(std::uint64_t ns) {
    const std::uint32_t a = address_;
    Cycle c;
    c.op = Op::RowErase;
    if (!inConfigArea(a)) {
        if (codeProtected()) {
            note(ns, "row erase of protected program memory ignored");
            return;
        }
        if (a >= programWords()) {
            note(ns, "row erase above program memory ignored");
            return;
        }
        c.address = a - a % spec_.rowEraseWords;
    } else if (a < kEnhancedConfigArea + kUserIds) {
        c.address = kEnhancedConfigArea;
    } else {
        violation(ns, "row erase in the configuration words", a, 0);
        note(ns, "configuration words not erased by a row erase");
        return;
    }
    start(ns, c, times().rowErase, false);
}

void EnhancedPic::writeConfig(std::uint64_t ns, std::uint32_t address, std::uint16_t word) {
    if (configFails_) return;
    if (address == kEnhancedConfig1) {
        config_ &= word;
        return;
    }
    if (lowVoltageSession_ && (word & kLvp) == 0) {
        violation(ns, "LVP cleared from a low-voltage session", 0, 0);
        word |= kLvp;
    }
    config2_ &= word;
}

void EnhancedPic::complete(std::uint64_t ns, const Cycle& c) {
    switch (c.op) {
        case Op::WriteRow:
            for (std::uint32_t k = 0; k < spec_.latches; ++k) {
                const std::uint32_t a = c.address + k;
                if (a >= programWords()) break;
                if (std::find(weak_.begin(), weak_.end(), a) != weak_.end()) continue;
                program_[a] &= c.words[k];  // cells only clear bits
            }
            return;
        case Op::WriteIds:
            for (std::uint32_t k = 0; k < kUserIds; ++k)
                ids_[k] &= c.words[(kEnhancedConfigArea + k) % spec_.latches];
            return;
        case Op::WriteConfig:
            writeConfig(ns, c.address, c.words.front());
            return;
        case Op::WriteData:
            setDataByte(c.address & 0xFF, c.byte);  // a byte write erases first
            return;
        case Op::BulkProgram: {
            // Clearing CPD must never leave protected data readable.
            const bool dataToo = dataProtected();
            std::fill(program_.begin(), program_.end(), 0x3FFF);
            config_ = 0x3FFF;
            config2_ = 0x3FFF;
            if (inConfigArea(c.address)) std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
            if (dataToo) std::fill(data_.begin(), data_.end(), 0xFF);
            return;
        }
        case Op::BulkData:
            std::fill(data_.begin(), data_.end(), 0xFF);
            return;
        case Op::RowErase:
            if (c.address == kEnhancedConfigArea) {
                std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
                return;
            }
            for (std::uint32_t k = 0; k < spec_.rowEraseWords && c.address + k < programWords();
                 ++k)
                program_[c.address + k] = 0x3FFF;
            return;
    }
}

}  // namespace tolmak::sim

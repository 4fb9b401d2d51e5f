#include "sim/flash_pic.h"

#include <algorithm>
#include <initializer_list>

namespace tolmak::sim {

namespace {

constexpr int kLoadConfiguration = 0;
constexpr int kEraseSetup1 = 1;
constexpr int kLoadProgram = 2;
constexpr int kLoadData = 3;
constexpr int kReadProgram = 4;
constexpr int kReadData = 5;
constexpr int kIncrement = 6;
constexpr int kEraseSetup2 = 7;
constexpr int kBegin = 8;
constexpr int kBulkEraseProgram = 9;
constexpr int kEndProgrammingAG = 10;  // 001010
constexpr int kBulkEraseData = 11;
constexpr int kRowErase = 17;
constexpr int kEndProgrammingDEF = 23;  // 010111
constexpr int kProgramOnly = 24;
constexpr int kChipErase = 31;

constexpr std::uint32_t kRowWords = 16;
constexpr std::uint64_t kUs = 1'000;
constexpr std::uint64_t kMs = 1'000'000;
// With the power-up timer off a part with its internal oscillator runs code almost at once; with
// it on it stays in reset at least the timer's shortest time.
constexpr std::uint64_t kStartUpNs = 10 * kUs;
constexpr std::uint64_t kShortestPowerUpTimerNs = 28 * kMs;

constexpr std::uint64_t commandSet(std::initializer_list<int> list) {
    std::uint64_t set = 0;
    for (int c : list) set |= std::uint64_t{1} << c;
    return set;
}

// Every family reads and loads both memories, loads configuration and increments.
constexpr std::uint64_t kCommon =
    commandSet({kLoadConfiguration, kLoadProgram, kLoadData, kReadProgram, kReadData, kIncrement});

// The programming documents give the longest time (for externally timed writes the least the
// programmer must wait); the part here typically needs half of it.
constexpr CycleTime upTo(std::uint64_t longestNs) {
    return {longestNs / 2, longestNs};
}

constexpr BeginMode internal(CycleTime program, CycleTime data, bool eraseFirst = false) {
    return {true, false, eraseFirst, program, data};
}

constexpr BeginMode external(CycleTime program, CycleTime data, bool eraseFirst = false) {
    return {true, true, eraseFirst, program, data};
}

constexpr FlashFamily familyA() {
    FlashFamily f;
    f.letter = 'A';
    f.commands = kCommon | commandSet({kBegin, kProgramOnly, kEndProgrammingAG, kBulkEraseProgram,
                                       kBulkEraseData});
    f.begin = internal(upTo(3 * kMs), upTo(6 * kMs));
    f.programOnly = external(upTo(2 * kMs), upTo(6 * kMs));
    f.endCommand = kEndProgrammingAG;
    f.bulkErase = upTo(6 * kMs);
    f.codeProtectMask = 0x0080;
    f.dataProtectMask = 0x0100;
    f.configMask = 0x31FF;
    f.mclreMask = 0x0020;
    f.oscillatorMask = 0x0007;
    f.internalOscillator[0] = 0x0004;  // INTRC, I/O on both pins
    f.internalOscillator[1] = 0x0005;  // INTRC, clock out
    f.powerTimerMask = 0x0010;
    f.bandgapMask = 0x3000;
    f.oscillatorCalibration = true;
    return f;
}

constexpr FlashFamily familyB() {
    FlashFamily f;
    f.letter = 'B';
    f.commands = kCommon | commandSet({kBegin, kBulkEraseProgram, kBulkEraseData});
    f.begin = internal(upTo(4 * kMs), upTo(6 * kMs));
    f.bulkErase = upTo(6 * kMs);
    f.codeProtectMask = 0x2000;
    f.dataProtectMask = 0x0100;
    f.lowVoltageMask = 0x0080;
    f.configMask = 0x21FF;
    f.mclreMask = 0x0020;
    f.oscillatorMask = 0x0013;
    f.internalOscillator[0] = 0x0010;
    f.internalOscillator[1] = 0x0011;
    f.powerTimerMask = 0x0008;
    return f;
}

constexpr FlashFamily familyC() {
    FlashFamily f;
    f.letter = 'C';
    f.commands = kCommon | commandSet({kBegin, kProgramOnly, kBulkEraseProgram, kBulkEraseData,
                                       kEraseSetup1, kEraseSetup2});
    f.begin = internal(upTo(13 * kMs), upTo(13 * kMs), true);
    f.programOnly = internal(upTo(8 * kMs), upTo(8 * kMs));
    f.bulkStartsItself = false;
    f.bulkErase = upTo(5 * kMs);
    f.setupErase = upTo(20 * kMs);
    f.codeProtectMask = 0x3C00;
    f.protection = ProtectionLayout::UpperFractions;
    f.dataProtectMask = 0x0100;
    f.configMask = 0x3DFF;
    f.mclreMask = 0x0020;
    f.oscillatorMask = 0x0013;
    f.internalOscillator[0] = 0x0010;
    f.internalOscillator[1] = 0x0011;
    f.powerTimerMask = 0x0008;
    return f;
}

// The PIC16F87/88 and PIC16F818/819 share their algorithm; they differ in erase times and in the
// second configuration word.
constexpr FlashFamily familyDF(char letter) {
    FlashFamily f;
    f.letter = letter;
    f.commands = kCommon | commandSet({kBegin, kProgramOnly, kEndProgrammingDEF, kBulkEraseProgram,
                                       kBulkEraseData, kChipErase});
    f.latches = 4;
    f.begin = external(upTo(1 * kMs), upTo(1500 * kUs), true);
    f.programOnly = external(upTo(1 * kMs), upTo(1500 * kUs));
    f.endCommand = kEndProgrammingDEF;
    f.bulkStartsItself = false;
    f.bulkErase = upTo((letter == 'D' ? 10 : 2) * kMs);
    f.chipErase = upTo((letter == 'D' ? 10 : 8) * kMs);
    f.codeProtectMask = 0x2000;
    f.dataProtectMask = 0x0100;
    f.lowVoltageMask = 0x0080;
    f.configMask = 0x3FFF;
    f.config2Mask = letter == 'D' ? 0x0003 : 0;
    f.mclreMask = 0x0020;
    f.oscillatorMask = 0x0013;
    f.internalOscillator[0] = 0x0010;
    f.internalOscillator[1] = 0x0011;
    f.powerTimerMask = 0x0008;
    return f;
}

constexpr FlashFamily familyE() {
    FlashFamily f;
    f.letter = 'E';
    f.commands = kCommon | commandSet({kBegin, kProgramOnly, kEndProgrammingDEF, kBulkEraseProgram,
                                       kBulkEraseData, kChipErase});
    f.latches = 8;
    // Internally timed writes take 4 ms, externally timed ones 1 ms.
    f.begin = internal(upTo(4 * kMs), upTo(4 * kMs), true);
    f.programOnly = external(upTo(1 * kMs), upTo(1 * kMs));
    f.endCommand = kEndProgrammingDEF;
    f.bulkStartsItself = false;
    f.bulkErase = upTo(10 * kMs);
    f.chipErase = upTo(10 * kMs);
    f.codeProtectMask = 0x2000;
    f.dataProtectMask = 0x0100;
    f.lowVoltageMask = 0x0080;
    f.configMask = 0x2FCF;
    return f;  // no MCLRE bit: MCLR always holds the part in reset
}

constexpr FlashFamily familyG() {
    FlashFamily f;
    f.letter = 'G';
    f.commands = kCommon | commandSet({kBegin, kProgramOnly, kEndProgrammingAG, kBulkEraseProgram,
                                       kBulkEraseData, kRowErase});
    f.latches = 4;
    f.begin = internal(upTo(3 * kMs), upTo(6 * kMs));
    f.programOnly = external(upTo(3 * kMs), upTo(6 * kMs));
    f.endCommand = kEndProgrammingAG;
    // The erase times of the later sibling family's document: 5 ms typical, 6 ms at most.
    f.bulkErase = {5 * kMs, 6 * kMs};
    f.rowErase = {5 * kMs, 6 * kMs};
    f.codeProtectMask = 0x0040;
    f.dataProtectMask = 0x0080;
    f.configMask = 0x0FFF;
    f.mclreMask = 0x0020;
    f.oscillatorMask = 0x0007;
    f.internalOscillator[0] = 0x0004;
    f.internalOscillator[1] = 0x0005;
    f.powerTimerMask = 0x0010;
    f.calibrationWord = true;
    return f;
}

}  // namespace

constexpr FlashFamily kFlashFamilyA = familyA();
constexpr FlashFamily kFlashFamilyB = familyB();
constexpr FlashFamily kFlashFamilyC = familyC();
constexpr FlashFamily kFlashFamilyD = familyDF('D');
constexpr FlashFamily kFlashFamilyE = familyE();
constexpr FlashFamily kFlashFamilyF = familyDF('F');
constexpr FlashFamily kFlashFamilyG = familyG();

FlashPic::FlashPic(const FlashPartSpec& spec)
    : WritablePic(
          spec.name, 1, spec.programWords, spec.dataBytes,
          {spec.family->codeProtectMask, spec.family->dataProtectMask, spec.family->protection}),
      spec_(spec),
      latches_(spec.family->latches, 0x3FFF) {
    if (family().oscillatorCalibration) program_.back() = spec.factoryOscillatorWord & 0x3FFF;
    if (family().bandgapMask) {
        config_ = static_cast<std::uint16_t>((0x3FFF & ~family().bandgapMask) |
                                             (spec.factoryBandgap & family().bandgapMask));
    }
    if (family().calibrationWord) calibration_ = spec.factoryCalibration & 0x3FFF;
}

std::uint16_t FlashPic::configWord() const {
    return config_ & family().configMask;
}

bool FlashPic::runsOnSupply() const {
    const FlashFamily& f = family();
    if (f.mclreMask == 0 || (config_ & f.mclreMask) != 0) return false;
    const std::uint16_t osc = config_ & f.oscillatorMask;
    return osc == f.internalOscillator[0] || osc == f.internalOscillator[1];
}

bool FlashPic::setInternalOscillatorNoMclr() {
    const FlashFamily& f = family();
    if (f.mclreMask == 0) return false;
    config_ = static_cast<std::uint16_t>((config_ & ~(f.mclreMask | f.oscillatorMask)) |
                                         f.internalOscillator[0] | f.powerTimerMask);
    return true;
}

bool FlashPic::runningBeforeVpp(std::uint64_t ns, std::uint64_t vddOnNs) const {
    if (!runsOnSupply()) return false;
    const bool timerOn = (config_ & family().powerTimerMask) == 0;
    return ns - vddOnNs > kStartUpNs + (timerOn ? kShortestPowerUpTimerNs : 0);
}

void FlashPic::enterProgramming(std::uint64_t) {
    address_ = 0;
    lastLoad_ = Loaded::None;
    std::fill(latches_.begin(), latches_.end(), 0x3FFF);
    configLatch_ = 0x3FFF;
    sawSetup1_ = setupArmed_ = bulkProgram_ = bulkData_ = false;
}

void FlashPic::leaveProgramming(std::uint64_t ns) {
    settle(ns);
    // An externally timed cycle sets no self-timed rule, so at most one of the two is broken.
    if (cycle_.active && cycle_.external) {
        violation(ns, "programming mode left before end programming", ns - cycle_.startNs,
                  cycle_.ruleNs - cycle_.startNs);
    }
    leaveDuringCycle(ns, cycle_.active, cycle_.startNs);
}

bool FlashPic::isLoadCommand(int command) const {
    return command == kLoadConfiguration || command == kLoadProgram || command == kLoadData;
}

bool FlashPic::isReadCommand(int command) const {
    return command == kReadProgram || command == kReadData;
}

void FlashPic::settle(std::uint64_t ns) {
    if (cycle_.active && !cycle_.external && ns >= cycle_.doneNs) {
        cycle_.active = false;
        complete(cycle_);
    }
}

void FlashPic::interruptExternal(std::uint64_t ns) {
    if (!cycle_.active || !cycle_.external) return;
    violation(ns, "command before end programming", ns - cycle_.startNs, 0);
    note(ns, "the unended cycle changed nothing");
    cycle_.active = false;
}

void FlashPic::start(std::uint64_t ns, Op op, const CycleTime& time, bool external) {
    cycle_.active = true;
    cycle_.external = external;
    cycle_.op = op;
    cycle_.startNs = ns;
    cycle_.doneNs = cycleDoneNs(ns, time);
    cycle_.ruleNs = ns + time.maximumNs;
    cycle_.address = address_;
    cycle_.eraseFirst = false;
    cycle_.eraseProgram = cycle_.eraseData = false;
    // A self-timed cycle forbids every clock until its longest time; an externally timed one
    // waits for the end command, which the programmer may send at any time.
    ruleUntilNs_ = external ? 0 : cycle_.ruleNs;
}

void FlashPic::begin(std::uint64_t ns, const BeginMode& mode) {
    if (lastLoad_ == Loaded::None) note(ns, "write cycle with no word loaded");
    if (lastLoad_ == Loaded::Data) {
        start(ns, Op::WriteData, mode.data, mode.external);
        cycle_.byte = dataLatch_;
    } else if (address_ >= kConfigArea) {
        start(ns, Op::WriteConfig, mode.program, mode.external);
        cycle_.words.assign(1, configLatch_);
    } else {
        start(ns, Op::WriteBlock, mode.program, mode.external);
        cycle_.words = latches_;
    }
    cycle_.eraseFirst = mode.eraseFirst;
    lastLoad_ = Loaded::None;
}

void FlashPic::end(std::uint64_t ns) {
    if (!cycle_.active || !cycle_.external) {
        note(ns, "end programming with no cycle to end");
        return;
    }
    if (ns < cycle_.ruleNs) {
        violation(ns, "programming ended before the longest programming time", ns - cycle_.startNs,
                  cycle_.ruleNs - cycle_.startNs);
    }
    cycle_.active = false;
    if (ns >= cycle_.doneNs) {
        complete(cycle_);
    } else {
        note(ns, "programming ended too early: the cells kept their old contents");
    }
    ruleUntilNs_ = ns + family().dischargeNs;
}

// A bulk erase starts by itself, or waits for the begin command that runs it.
void FlashPic::bulkEraseCommand(std::uint64_t ns, int command) {
    const FlashFamily& f = family();
    if (!f.bulkStartsItself) {
        (command == kBulkEraseProgram ? bulkProgram_ : bulkData_) = true;
        return;
    }
    start(ns, Op::BulkErase, f.bulkErase, false);
    cycle_.eraseProgram = command == kBulkEraseProgram;
    cycle_.eraseData = command == kBulkEraseData;
}

// The begin command: the erase setup's erase at the configuration word, the bulk erases that
// wait for it, or the write of what was loaded.
void FlashPic::beginCommand(std::uint64_t ns) {
    const FlashFamily& f = family();
    if (setupArmed_) {
        if (address_ == kConfigWordAddress)
            start(ns, Op::SetupErase, f.setupErase, false);
        else
            note(ns, "erase setup away from the configuration word did nothing");
        return;
    }
    if (!bulkProgram_ && !bulkData_) {
        begin(ns, f.begin);
        return;
    }
    if (bulkProgram_ && bulkData_)
        violation(ns, "both bulk erases under one begin programming (not specified)", 0, 0);
    const bool program = bulkProgram_, data = bulkData_;
    start(ns, Op::BulkErase, f.bulkErase, f.begin.external);
    cycle_.eraseProgram = program;
    cycle_.eraseData = data;
}

void FlashPic::execute(std::uint64_t ns, int command) {
    settle(ns);
    const FlashFamily& f = family();
    if (!accepts(command)) {
        violation(ns, "command not accepted by this part", static_cast<std::uint64_t>(command), 0);
        note(ns, "command not known to this part");
        bulkProgram_ = bulkData_ = setupArmed_ = sawSetup1_ = false;
        return;
    }
    if (command != f.endCommand) interruptExternal(ns);
    const bool bulk = command == kBulkEraseProgram || command == kBulkEraseData;
    switch (command) {
        case kIncrement:
            address_ = incremented(address_);
            break;
        case kEraseSetup1:
            break;
        case kEraseSetup2:
            setupArmed_ = sawSetup1_;
            break;
        case kBulkEraseProgram:
        case kBulkEraseData:
            bulkEraseCommand(ns, command);
            break;
        case kBegin:
            beginCommand(ns);
            break;
        case kProgramOnly:
            begin(ns, f.programOnly);
            break;
        case kChipErase:
            start(ns, Op::ChipErase, f.chipErase, false);
            break;
        case kRowErase:
            start(ns, Op::RowErase, f.rowErase, false);
            break;
        default:
            if (command == f.endCommand) end(ns);
            break;
    }
    sawSetup1_ = command == kEraseSetup1;
    if (command != kEraseSetup1 && command != kEraseSetup2) setupArmed_ = false;
    if (!bulk) bulkProgram_ = bulkData_ = false;
}

void FlashPic::load(std::uint64_t ns, int command, std::uint16_t word) {
    settle(ns);
    interruptExternal(ns);
    switch (command) {
        case kLoadConfiguration:
            address_ = kConfigArea;
            configLatch_ = word;
            lastLoad_ = Loaded::Config;
            break;
        case kLoadProgram:
            if (address_ >= kConfigArea) {
                configLatch_ = word;
                lastLoad_ = Loaded::Config;
            } else {
                latches_[address_ % latches_.size()] = word;
                lastLoad_ = Loaded::Program;
            }
            break;
        case kLoadData:
            dataLatch_ = static_cast<std::uint8_t>(word & 0xFF);
            lastLoad_ = Loaded::Data;
            break;
    }
}

std::uint16_t FlashPic::readValue(std::uint64_t ns, int command) {
    settle(ns);
    interruptExternal(ns);
    if (command == kReadData) {
        // Only the low 8 bits are driven; the upper bits of the frame stay released.
        const std::uint8_t byte = dataProtected() ? 0x00 : dataByte(address_);
        return static_cast<std::uint16_t>(0x3F00 | byte);
    }
    if (address_ < kConfigArea) return protectsAddress(address_) ? 0x0000 : programWord(address_);
    if (address_ < kConfigArea + 4) return ids_[address_ - kConfigArea];
    if (address_ == kDeviceIdAddress) return spec_.deviceId;
    if (address_ == kConfigWordAddress) return configWord();
    if (address_ == kSecondWordAddress && family().config2Mask) return config2Word();
    if (address_ == kSecondWordAddress && family().calibrationWord) return calibration_;
    return 0x3FFF;
}

void FlashPic::complete(const Cycle& c) {
    switch (c.op) {
        case Op::WriteBlock:
            writeBlock(c);
            break;
        case Op::WriteConfig:
            writeConfigLocation(c);
            break;
        case Op::WriteData:
            if (data_.empty()) return note(c.doneNs, "write to data memory the part does not have");
            if (dataProtected()) return note(c.doneNs, "data write refused: data memory protected");
            data_[c.address % data_.size()] = c.byte;
            break;
        case Op::BulkErase:
            bulkErase(c);
            break;
        case Op::ChipErase:
            eraseAll();
            note(c.doneNs, "whole part erased, code protection included");
            break;
        case Op::SetupErase:
            // Turning code protection off erases data memory as well.
            eraseAll();
            note(c.doneNs, "whole part erased, code protection included");
            break;
        case Op::RowErase:
            if (c.address >= kConfigArea) {
                note(c.doneNs, "row erase in the configuration area did nothing");
            } else if (codeProtected()) {
                note(c.doneNs, "row erase refused: code protected");
            } else {
                const std::uint32_t row = (c.address % spec_.programWords) & ~(kRowWords - 1);
                for (std::uint32_t a = row; a < row + kRowWords && a < program_.size(); ++a)
                    program_[a] = 0x3FFF;
            }
            break;
    }
}

void FlashPic::writeBlock(const Cycle& c) {
    const auto size = static_cast<std::uint32_t>(c.words.size());
    const std::uint32_t first = (c.address % spec_.programWords) & ~(size - 1);
    if (protectsAddress(first)) return note(c.doneNs, "program write refused: code protected");
    for (std::uint32_t k = 0; k < size; ++k) {
        const std::uint32_t a = (first + k) % spec_.programWords;
        if (std::find(weak_.begin(), weak_.end(), a) != weak_.end()) {
            note(c.doneNs, "weak cell kept its old value");
            continue;
        }
        const auto value = static_cast<std::uint16_t>(c.words[k] & 0x3FFF);
        program_[a] = c.eraseFirst ? value : (program_[a] & value);
    }
}

void FlashPic::writeConfigLocation(const Cycle& c) {
    const auto value = static_cast<std::uint16_t>(c.words.front() & 0x3FFF);
    auto put = [&](std::uint16_t& cell) { cell = c.eraseFirst ? value : (cell & value); };
    if (c.address < kConfigArea + 4) {
        put(ids_[c.address - kConfigArea]);
    } else if (c.address == kConfigWordAddress) {
        if (codeProtected()) return note(c.doneNs, "configuration write refused: code protected");
        if (configFails_) return note(c.doneNs, "configuration write did not take");
        put(config_);
    } else if (c.address == kSecondWordAddress && family().config2Mask) {
        put(config2_);
    } else if (c.address == kSecondWordAddress && family().calibrationWord) {
        put(calibration_);
    } else if (c.address == kDeviceIdAddress) {
        note(c.doneNs, "the device ID cannot be written");
    } else {
        note(c.doneNs, "write to a reserved configuration location ignored");
    }
}

void FlashPic::bulkErase(const Cycle& c) {
    if (c.eraseProgram) {
        // Families whose bulk erase starts by itself clear a protected part from the
        // configuration area; the others need their chip erase or erase setup for that.
        const bool refused =
            codeProtected() && (c.address < kConfigArea || !family().bulkStartsItself);
        if (refused) {
            note(c.doneNs, "bulk erase refused: code protected");
        } else {
            std::fill(program_.begin(), program_.end(), 0x3FFF);
            // With the counter in the configuration area the IDs and configuration go as well;
            // the calibration word only with the counter on it.
            if (c.address >= kConfigArea) {
                std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
                config_ = config2_ = 0x3FFF;
                if (family().calibrationWord && c.address >= kSecondWordAddress)
                    calibration_ = 0x3FFF;
            }
        }
    }
    if (c.eraseData) {
        if (dataProtected()) {
            note(c.doneNs, "data bulk erase refused: data memory protected");
        } else {
            std::fill(data_.begin(), data_.end(), 0xFF);
        }
    }
}

void FlashPic::eraseAll() {
    std::fill(program_.begin(), program_.end(), 0x3FFF);
    std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
    config_ = config2_ = 0x3FFF;
    std::fill(data_.begin(), data_.end(), 0xFF);
}

}  // namespace tolmak::sim

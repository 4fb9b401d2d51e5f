#include "sim/eeprom_pic.h"

#include <algorithm>
#include <type_traits>

namespace tolmak::sim {

namespace {}  // namespace

EepromPic::EepromPic(const EepromPartSpec& spec)
    : WritablePic(spec.name, spec.vppLine, spec.programWords, spec.dataBytes,
                  {spec.codeProtectMask, spec.dataProtectMask, spec.protection}),
      spec_(spec) {}

void EepromPic::enterProgramming(std::uint64_t) {
    address_ = 0;
    lastLoad_ = Latch::None;
    sawClear1_ = clearArmed_ = bulkProgram_ = bulkData_ = false;
}

void EepromPic::leaveProgramming(std::uint64_t ns) {
    settle(ns);
    leaveDuringCycle(ns, cycle_.active, cycle_.startNs);
}

bool EepromPic::isLoadCommand(int command) const {
    return command == 0 || command == 2 || command == 3;
}

bool EepromPic::isReadCommand(int command) const {
    return command == 4 || command == 5;
}

void EepromPic::settle(std::uint64_t ns) {
    if (cycle_.active && ns >= cycle_.doneNs) {
        cycle_.active = false;
        complete(cycle_);
    }
}

void EepromPic::start(std::uint64_t ns, CycleKind kind, const CycleTime& time) {
    cycle_.active = true;
    cycle_.kind = kind;
    cycle_.startNs = ns;
    cycle_.doneNs = cycleDoneNs(ns, time);
    ruleUntilNs_ = ns + time.maximumNs;
    cycle_.address = address_;
    cycle_.latch = lastLoad_;
    cycle_.value = lastLoad_ == Latch::Data ? dataLatch_ : programLatch_;
    cycle_.eraseProgram = bulkProgram_;
    cycle_.eraseData = bulkData_;
}

void EepromPic::execute(std::uint64_t ns, int command) {
    settle(ns);
    const bool clear1 = command == 1;
    const bool bulk = command == 9 || command == 11;
    switch (command) {
        case 6:
            address_ = incremented(address_);
            break;
        case 1:
            break;
        case 7:
            clearArmed_ = sawClear1_;
            break;
        case 9:
            bulkProgram_ = true;
            break;
        case 11:
            bulkData_ = true;
            break;
        case 8:
            if (clearArmed_) {
                start(ns,
                      address_ == kConfigWordAddress ? CycleKind::ClearAll : CycleKind::ClearData,
                      spec_.erase);
            } else if (bulkProgram_ || bulkData_) {
                if (bulkProgram_ && bulkData_) {
                    violation(ns, "both bulk erases under one begin programming (not specified)", 0,
                              0);
                }
                start(ns, CycleKind::BulkErase, spec_.erase);
            } else {
                start(ns, CycleKind::EraseProgram, spec_.eraseProgram);
            }
            break;
        case 24:
            if (!spec_.knowsProgramOnly) {
                note(ns, "command not known to this part");
            } else {
                start(ns, CycleKind::ProgramOnly, spec_.programOnly);
            }
            break;
        default:
            note(ns, "command not known to this part");
            break;
    }
    sawClear1_ = clear1;
    if (command != 7 && command != 1) clearArmed_ = false;
    if (!bulk) bulkProgram_ = bulkData_ = false;
}

void EepromPic::load(std::uint64_t ns, int command, std::uint16_t word) {
    settle(ns);
    switch (command) {
        case 0:
            address_ = kConfigArea;
            programLatch_ = word;
            lastLoad_ = Latch::Config;
            break;
        case 2:
            programLatch_ = word;
            lastLoad_ = Latch::Program;
            break;
        case 3:
            dataLatch_ = static_cast<std::uint8_t>(word & 0xFF);
            lastLoad_ = Latch::Data;
            break;
    }
}

std::uint16_t EepromPic::readValue(std::uint64_t ns, int command) {
    settle(ns);
    if (command == 5) {
        // Only the low 8 bits are driven; the upper bits of the frame stay released.
        const std::uint8_t byte = dataProtected() ? 0x00 : dataByte(address_);
        return static_cast<std::uint16_t>(0x3F00 | byte);
    }
    if (address_ < kConfigArea) {
        const std::uint16_t word = programWord(address_);
        return protectsAddress(address_) ? scrambled14(word) : word;
    }
    if (address_ < kConfigArea + 4) return ids_[address_ - kConfigArea];
    if (address_ == kConfigWordAddress)
        return codeProtected() ? config_ & kConfigReadableUnderProtection : config_;
    if (address_ == kDeviceIdAddress) return spec_.deviceId;
    return 0x3FFF;
}

void EepromPic::writeWord(const Cycle& c, bool eraseFirst) {
    auto put = [eraseFirst](auto& cell, unsigned value) {
        using T = std::remove_reference_t<decltype(cell)>;
        cell = static_cast<T>(eraseFirst ? value : (cell & value));
    };
    if (c.latch == Latch::Data) {
        if (data_.empty()) return note(c.doneNs, "write to data memory the part does not have");
        if (dataProtected()) return note(c.doneNs, "data write refused: data memory protected");
        put(data_[c.address % data_.size()], c.value & 0xFFu);
        return;
    }
    if (c.latch == Latch::None) note(c.doneNs, "write cycle with no word loaded");
    const unsigned value = c.value & 0x3FFFu;
    if (c.address < kConfigArea) {
        if (spec_.programRom) return note(c.doneNs, "program write refused: program memory is ROM");
        if (protectsAddress(c.address))
            return note(c.doneNs, "program write refused: code protected");
        if (std::find(weak_.begin(), weak_.end(), c.address % program_.size()) != weak_.end())
            return note(c.doneNs, "weak cell kept its old value");
        put(program_[c.address % program_.size()], value);
    } else if (c.address < kConfigArea + 4) {
        put(ids_[c.address - kConfigArea], value);
    } else if (c.address == kConfigWordAddress) {
        if (codeProtected()) return note(c.doneNs, "configuration write refused: code protected");
        if (configFails_) return note(c.doneNs, "configuration write did not take");
        put(config_, value);
    } else {
        note(c.doneNs, "write to a reserved configuration location ignored");
    }
}

void EepromPic::complete(const Cycle& c) {
    switch (c.kind) {
        case CycleKind::EraseProgram:
            writeWord(c, true);
            break;
        case CycleKind::ProgramOnly:
            writeWord(c, false);
            break;
        case CycleKind::BulkErase:
            if (c.eraseProgram) {
                if (spec_.programRom) {
                    note(c.doneNs, "bulk erase refused: program memory is ROM");
                } else if (codeProtected()) {
                    note(c.doneNs, "bulk erase refused: code protected");
                } else {
                    std::fill(program_.begin(), program_.end(), 0x3FFF);
                    // With the counter in the configuration area the fuses and IDs go as well.
                    if (c.address >= kConfigArea) {
                        std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
                        config_ = 0x3FFF;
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
            break;
        case CycleKind::ClearAll:
            if (!spec_.programRom) std::fill(program_.begin(), program_.end(), 0x3FFF);
            std::fill(data_.begin(), data_.end(), 0xFF);
            std::fill(std::begin(ids_), std::end(ids_), 0x3FFF);
            config_ = 0x3FFF;
            note(c.doneNs, "whole part cleared, code protection included");
            break;
        case CycleKind::ClearData:
            if (c.latch == Latch::Data) {
                std::fill(data_.begin(), data_.end(), 0xFF);
                note(c.doneNs, "data memory cleared");
            } else {
                note(c.doneNs, "clearing sequence away from the configuration word did nothing");
            }
            break;
    }
}

}  // namespace tolmak::sim

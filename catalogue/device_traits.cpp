#include "catalogue/device_traits.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <list>
#include <stdexcept>

#include "catalogue/device_descriptor.h"
#include "link/serial_protocol.h"

namespace tolmak {

namespace {

// Fine units (one input clock of the interval timer, 1/1.193182 us) for a time in microseconds,
// rounded up: the least wait that lasts that long.
constexpr int fineUnits(long microseconds) {
    return static_cast<int>((microseconds * 1193182L + 999999L) / 1000000L);
}

constexpr std::uint64_t commandSet(std::initializer_list<int> list) {
    std::uint64_t set = 0;
    for (int c : list) set |= std::uint64_t{1} << c;
    return set;
}

// Every flash family loads and reads both memories, loads configuration and increments.
constexpr std::uint64_t kFlashCommon =
    commandSet({kCmdLoadConfiguration, kCmdLoadProgramData, kCmdLoadDataMemory, kCmdReadProgramData,
                kCmdReadDataMemory, kCmdIncrementAddress});

// The flash parts' configuration words read back whole, code protection or not.
constexpr std::uint16_t kWholeConfigWord = 0x3FFF;

// The longest times the programming documents give; the programmer waits them in full.
constexpr int kDischarge = fineUnits(100);  // after an end command, TDIS

// A write the part times itself, and one the programmer ends with the end command.
constexpr FlashWrite selfTimed(int begin, long microseconds) {
    return {begin, kNoCommand, fineUnits(microseconds)};
}
constexpr FlashWrite endedBy(int end, long microseconds) {
    return {kCmdBeginProgrammingOnly, end, fineUnits(microseconds)};
}

// PIC12F629/675, PIC16F630/676: one word a write; programming only ended by 10 for program memory,
// the self-timed begin for data and the configuration area; OSCCAL and bandgap bits kept.
constexpr FlashTraits kFlash675Writes{
    .commands = kFlashCommon |
                commandSet({kCmdBeginProgramming, kCmdBeginProgrammingOnly,
                            kCmdEndProgrammingFlash675, kCmdBulkEraseProgram, kCmdBulkEraseData}),
    .programWrite = endedBy(kCmdEndProgrammingFlash675, 2000),
    .dataWrite = selfTimed(kCmdBeginProgramming, 6000),
    .configWrite = selfTimed(kCmdBeginProgramming, 3000),
    .dischargeFineUnits = kDischarge,
    .erase = FlashErase::BulkAtConfiguration,
    .eraseFineUnits = fineUnits(6000),
    .factoryConfigBits = 0x3000,  // BG1:BG0
    .implementedConfigBits = 0x31FF,
};
constexpr FamilyTraits kFlash675{
    .family = kFamilyFlash675,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .calibration = FactoryCalibration::OscillatorWordAndBandgap,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'A',
    .flash = &kFlash675Writes,
};

// PIC16F627A/628A/648A: one word a write, the self-timed begin only, no end command.
constexpr FlashTraits kFlash628AWrites{
    .commands =
        kFlashCommon | commandSet({kCmdBeginProgramming, kCmdBulkEraseProgram, kCmdBulkEraseData}),
    .programWrite = selfTimed(kCmdBeginProgramming, 4000),
    .dataWrite = selfTimed(kCmdBeginProgramming, 6000),
    .configWrite = selfTimed(kCmdBeginProgramming, 4000),
    .erase = FlashErase::BulkAtConfiguration,
    .eraseFineUnits = fineUnits(6000),
    .implementedConfigBits = 0x21FF,
};
constexpr FamilyTraits kFlash628A{
    .family = kFamilyFlash628A,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'B',
    .flash = &kFlash628AWrites,
    .lowVoltageMask = 0x0080,
};

// PIC16F627/628: one word a write with the self-timed programming only; bulk erases under the
// begin, and the setup erase for a protected part.
constexpr FlashTraits kFlash628Writes{
    .commands = kFlashCommon |
                commandSet({kCmdBeginProgramming, kCmdBeginProgrammingOnly, kCmdBulkEraseProgram,
                            kCmdBulkEraseData, kCmdClearProtection1, kCmdClearProtection2}),
    .programWrite = selfTimed(kCmdBeginProgrammingOnly, 8000),
    .dataWrite = selfTimed(kCmdBeginProgrammingOnly, 8000),
    .configWrite = selfTimed(kCmdBeginProgrammingOnly, 8000),
    .erase = FlashErase::BulkUnderBegin,
    .eraseFineUnits = fineUnits(5000),
    .setupEraseFineUnits = fineUnits(20000),
    .implementedConfigBits = 0x3DFF,
};
constexpr FamilyTraits kFlash628{
    .family = kFamilyFlash628,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'C',
    .flash = &kFlash628Writes,
};

// PIC16F87/88 and PIC16F818/819: four words a write, every write ended by 23; chip erase.
constexpr std::uint64_t kFlash88Commands =
    kFlashCommon |
    commandSet({kCmdBeginProgramming, kCmdBeginProgrammingOnly, kCmdEndProgrammingFlash88,
                kCmdBulkEraseProgram, kCmdBulkEraseData, kCmdChipErase});

constexpr FlashTraits kFlash88Writes{
    .commands = kFlash88Commands,
    .programWrite = endedBy(kCmdEndProgrammingFlash88, 1000),
    .dataWrite = endedBy(kCmdEndProgrammingFlash88, 1500),
    .configWrite = endedBy(kCmdEndProgrammingFlash88, 1000),
    .dischargeFineUnits = kDischarge,
    .erase = FlashErase::ChipErase,
    .eraseFineUnits = fineUnits(10000),
    .implementedConfigBits = 0x3FFF,
};
constexpr FamilyTraits kFlash88{
    .family = kFamilyFlash88,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .writeBufferWords = 4,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'D',
    .flash = &kFlash88Writes,
    .ccp1DefaultPin = "RB0",
    .lowVoltageMask = 0x0080,
};

// The PIC16F818/819 write as the PIC16F87/88 do; their chip erase is shorter.
constexpr FlashTraits erasingIn(FlashTraits writes, long microseconds) {
    writes.eraseFineUnits = fineUnits(microseconds);
    return writes;
}
constexpr FlashTraits kFlash819Writes = erasingIn(kFlash88Writes, 8000);
constexpr FamilyTraits kFlash819{
    .family = kFamilyFlash819,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .writeBufferWords = 4,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'F',
    .flash = &kFlash819Writes,
    .ccp1DefaultPin = "RB2",
    .lowVoltageMask = 0x0080,
};

// PIC16F873A-877A: eight words a write ended by 23; the configuration area with the self-timed
// begin, which erases the location first; chip erase. No MCLRE bit: MCLR low holds them in reset,
// so the supply may come first.
constexpr FlashTraits kFlash877AWrites{
    .commands = kFlash88Commands,
    .programWrite = endedBy(kCmdEndProgrammingFlash88, 1000),
    .dataWrite = endedBy(kCmdEndProgrammingFlash88, 1000),
    .configWrite = selfTimed(kCmdBeginProgramming, 4000),
    .dischargeFineUnits = kDischarge,
    .erase = FlashErase::ChipErase,
    .eraseFineUnits = fineUnits(10000),
    .implementedConfigBits = 0x2FCF,
};
constexpr FamilyTraits kFlash877A{
    .family = kFamilyFlash877A,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .writeBufferWords = 8,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'E',
    .flash = &kFlash877AWrites,
    .lowVoltageMask = 0x0080,
};

// PIC12F683, PIC16F631-690: four words a write, programming only ended by 10; the calibration
// word at 2008h kept.
constexpr FlashTraits kFlash683Writes{
    .commands = kFlashCommon | commandSet({kCmdBeginProgramming, kCmdBeginProgrammingOnly,
                                           kCmdEndProgrammingFlash675, kCmdBulkEraseProgram,
                                           kCmdBulkEraseData, kCmdRowErase}),
    .programWrite = endedBy(kCmdEndProgrammingFlash675, 3000),
    .dataWrite = selfTimed(kCmdBeginProgramming, 6000),
    .configWrite = selfTimed(kCmdBeginProgramming, 3000),
    .dischargeFineUnits = kDischarge,
    .erase = FlashErase::BulkAtConfiguration,
    .eraseFineUnits = fineUnits(6000),
    .implementedConfigBits = 0x0FFF,
};
constexpr FamilyTraits kFlash683{
    .family = kFamilyFlash683,
    .algorithm = ProgramAlgorithm::FlashBlocks,
    .erasable = true,
    .erasedBeforeProgramming = true,
    .entryOrder = EntryOrder::VppThenVdd,
    .writeBufferWords = 4,
    .calibration = FactoryCalibration::CalibrationWord2008,
    .readableUnderProtection = kWholeConfigWord,
    .simulated = SimulatedKind::Flash14,
    .simulatedFlashFamily = 'G',
    .flash = &kFlash683Writes,
};

// What each programming family does. Family 3 is refused before any operation starts: its row
// is the default one, there only so that every catalogue family has a row.
constexpr std::array<FamilyTraits, 11> kFamilies{{
    {.family = kFamilyEeprom14,
     .algorithm = ProgramAlgorithm::TimedWrites,
     .erasable = true,
     .erasingText = "Erasing PIC16x8x",
     .erasedBeforeProgramming = true,
     .timedWriteCycles = true,
     .simulated = SimulatedKind::Eeprom14},
    {.family = kFamilyEprom14, .algorithm = ProgramAlgorithm::Pulses},
    {.family = kFamilyUnsupported,
     .programmable = false,
     .twelveBitCore = true,
     .wordHexDigits = 3,
     .simulated = SimulatedKind::None},
    {.family = kFamilyEprom12,
     .twelveBitCore = true,
     .algorithm = ProgramAlgorithm::Pulses,
     .counterStartsAtConfigWord = true,
     .wordHexDigits = 3,
     .simulated = SimulatedKind::Eprom12},
    kFlash675,
    kFlash628A,
    kFlash628,
    kFlash88,
    kFlash877A,
    kFlash819,
    kFlash683,
}};

constexpr FamilyTraits kOtherFamily{};

// The parts whose rules differ from their family's.
constexpr std::uint16_t kPic14000FactoryBits = 0x0042;  // bits 6 and 1, set at the factory
constexpr std::array<PartQuirks, 1> kParts{{
    {.name = "PIC14000",
     .vppLine = 2,
     .calibrationAreaFrom = 0x0FC0,
     .factoryConfigBits = kPic14000FactoryBits,
     .protectsCalibration = true,
     .oscillator = OscillatorFuses::HsOrIntRcBit0,
     .needsAdaptor = true},
}};

}  // namespace

namespace {

// The rows added while the program runs; a list keeps each where it is while others come and go.
std::list<FamilyTraits>& addedRows() {
    static std::list<FamilyTraits> rows;
    return rows;
}

}  // namespace

const FamilyTraits& familyTraits(int family) {
    for (const FamilyTraits& row : kFamilies) {
        if (row.family == family) return row;
    }
    for (const FamilyTraits& row : addedRows()) {
        if (row.family == family) return row;
    }
    return kOtherFamily;
}

std::vector<const FamilyTraits*> familyRows() {
    std::vector<const FamilyTraits*> rows;
    for (const FamilyTraits& row : kFamilies) rows.push_back(&row);
    for (const FamilyTraits& row : addedRows()) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const FamilyTraits* a, const FamilyTraits* b) { return a->family < b->family; });
    return rows;
}

FamilyRowScope::FamilyRowScope(const FamilyTraits& row) : family_(row.family) {
    if (&familyTraits(row.family) != &kOtherFamily)
        throw std::invalid_argument("family " + std::to_string(row.family) + " has a row");
    addedRows().push_back(row);
}

FamilyRowScope::~FamilyRowScope() {
    addedRows().remove_if([this](const FamilyTraits& row) { return row.family == family_; });
}

const PartQuirks* partQuirks(const std::string& name) {
    for (const PartQuirks& row : kParts) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

int programmingVppLine(const std::string& name, int vppLineSelect) {
    const PartQuirks* quirks = partQuirks(name);
    if (quirks && quirks->vppLine != 0) return quirks->vppLine;
    return vppLineSelect >= 2 ? 2 : 1;
}

std::uint16_t keptConfigBits(const DeviceDescriptor& d) {
    const DeviceTraits traits = deviceTraits(d);
    std::uint16_t kept = traits.quirks.factoryConfigBits;
    if (traits.quirks.protectsCalibration) kept |= d.DataProtectMask;
    if (traits.family.flash) kept |= traits.family.flash->factoryConfigBits;
    return kept;
}

std::uint16_t writtenConfigWord(const DeviceDescriptor& d, std::uint16_t imageWord,
                                std::uint16_t partWord) {
    const std::uint16_t kept = keptConfigBits(d);
    const std::uint16_t blank = familyTraits(d.Family).twelveBitCore ? 0x0FFF : 0x3FFF;
    const auto merged = static_cast<std::uint16_t>((imageWord & blank & ~kept) | (partWord & kept));
    return merged & d.ConfigAndMask;
}

std::uint16_t comparedConfigBits(const DeviceDescriptor& d, std::uint16_t written) {
    const FamilyTraits& family = familyTraits(d.Family);
    const std::uint16_t implemented = family.flash           ? family.flash->implementedConfigBits
                                      : family.twelveBitCore ? 0x0FFF
                                                             : 0x3FFF;
    auto mask = static_cast<std::uint16_t>(implemented & (d.ConfigAndMask | keptConfigBits(d)));
    // Protection bits protect at 0.
    const unsigned cp = d.CP0Mask | d.CP1Mask;
    if ((written & cp) != cp) mask &= family.readableUnderProtection;
    return mask;
}

std::uint16_t comparedConfig2Bits(const DeviceDescriptor& d) {
    return d.FuseSet2 != 0 ? d.Config2AndMask : 0;
}

bool canErase(const DeviceDescriptor& device) {
    return familyTraits(device.Family).erasable;
}

// ---- The serial protocol's documented timing: the families' documents give the same serial
// limits and, for the pulse-programmed ones, the same pulse; a family whose times differ gets a
// row here.
const SerialTimes& serialTimes(int /*family*/) {
    static constexpr SerialTimes kSerial{};
    return kSerial;
}

DeviceTraits deviceTraits(const DeviceDescriptor& d) {
    DeviceTraits t;
    t.family = familyTraits(d.Family);
    if (const PartQuirks* quirks = partQuirks(d.Name)) t.quirks = *quirks;
    t.vppLine = programmingVppLine(d.Name, d.VppLineSelect);
    // The write-time column decides the write command and the erase: the parts with the short
    // writes take the program-only command and need a bulk erase first.
    const bool shortWrites = d.OverProgram < kEraseWriteFrom;
    t.writeStart = shortWrites ? WriteStart::WriteOnly : WriteStart::EraseThenWrite;
    t.erase = shortWrites ? EraseSequence::BulkEraseThenClearProtection
                          : EraseSequence::ClearProtectionOnly;
    t.writeUnits = shortWrites ? d.OverProgram + 1 : d.OverProgram;
    t.needsAdaptor = d.PinCount > kMaxSocketPins || t.quirks.needsAdaptor;
    return t;
}

}  // namespace tolmak

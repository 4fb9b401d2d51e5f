#include "catalogue/device_traits.h"

#include <array>

#include "catalogue/device_descriptor.h"

namespace tolmak {

namespace {

// What each programming family does. Family 3 is refused before any operation starts: its row
// is the default one, there only so that every catalogue family has a row.
constexpr std::array<FamilyTraits, 11> kFamilies{{
    {.family = kFamilyEeprom14,
     .algorithm = ProgramAlgorithm::TimedWrites,
     .erasedBeforeProgramming = true,
     .timedWriteCycles = true},
    {.family = kFamilyEprom14, .algorithm = ProgramAlgorithm::Pulses},
    {.family = kFamilyUnsupported},
    {.family = kFamilyEprom12,
     .algorithm = ProgramAlgorithm::Pulses,
     .counterStartsAtConfigWord = true,
     .wordHexDigits = 3},
    // The flash families. LATER: their commands, write timing and erase sequences.
    {.family = kFamilyFlash675,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd,
     .calibration = FactoryCalibration::OscillatorWordAndBandgap},
    {.family = kFamilyFlash628A,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd},
    {.family = kFamilyFlash628,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd},
    {.family = kFamilyFlash88,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd,
     .writeBufferWords = 4},
    {.family = kFamilyFlash877A, .erasedBeforeProgramming = true, .writeBufferWords = 8},
    {.family = kFamilyFlash819,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd,
     .writeBufferWords = 4},
    {.family = kFamilyFlash683,
     .erasedBeforeProgramming = true,
     .entryOrder = EntryOrder::VppThenVdd,
     .writeBufferWords = 4,
     .calibration = FactoryCalibration::CalibrationWord2008},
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

const FamilyTraits& familyTraits(int family) {
    for (const FamilyTraits& row : kFamilies) {
        if (row.family == family) return row;
    }
    return kOtherFamily;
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

#pragma once
// What a part does beyond its memory sizes and fuse layout: the rules of its programming family,
// and the few parts whose rules differ from their family's. The operations, the lines and the
// screens read these traits; none of them tests a part's name.
//
// A part's traits come from three places, in this order:
//   1. its family's row of the family table (how the family is programmed),
//   2. its own catalogue line (write time, calibration word, Vpp line, pins),
//   3. its row of the part table, for the parts whose rules differ from their family's.
// Adding a part of a known family is a catalogue line and a fuse set; a part with rules of its
// own also gets a row in the part table (device_traits.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace tolmak {

struct DeviceDescriptor;

// How program words are written.
enum class ProgramAlgorithm {
    TimedWrites,  // load, begin a write, wait the write time, read back
    Pulses,       // pulses with a read-back each, then extra pulses
    FlashBlocks,  // flash parts: the write buffer filled a block at a time, then one write
};

// The order in which the programmer's supplies come up on entry to programming mode.
enum class EntryOrder {
    VddThenVpp,  // every part of the shipped families
    VppThenVdd,
};

// The command a program-memory write of a timed-write part begins with.
enum class WriteStart {
    EraseThenWrite,  // begin programming: the location is erased, then written
    WriteOnly,       // begin programming only: the location was erased before
};

// What the Erase command sends before it clears the protection.
enum class EraseSequence {
    ClearProtectionOnly,           // the clear-protection cycles alone erase the part
    BulkEraseThenClearProtection,  // bulk erase data, bulk erase program, each under its own
                                   // begin programming, then the clear-protection cycles
};

// The factory calibration a part carries, which programming and erasing keep.
enum class FactoryCalibration {
    None,
    OscillatorWordAndBandgap,  // a RETLW at the last program word, bandgap bits 13:12 of 2007h
    CalibrationWord2008,       // a calibration word at 2008h
};

// A write cycle of a flash part: the begin command, how long the write takes, and the command
// that ends an externally timed write (kNoCommand: the part times the write itself).
inline constexpr int kNoCommand = -1;
struct FlashWrite {
    constexpr FlashWrite() = default;
    constexpr FlashWrite(int beginCommand, int endCommand, int fineUnits)
        : begin(beginCommand), end(endCommand), waitFineUnits(fineUnits) {}
    int begin = 0;
    int end = kNoCommand;
    int waitFineUnits = 0;  // from the begin to the end command, or to the next command
};

// How a flash part is erased.
enum class FlashErase {
    None,                 // not a flash part
    BulkAtConfiguration,  // Load Configuration, then the program and data bulk erases, each of
                          // which starts by itself; code protection goes with them
    BulkUnderBegin,       // each bulk erase after a load and under a begin; a protected part
                          // first takes the setup 1, setup 2, begin erase at 2007h
    ChipErase,            // Load Configuration, then chip erase: everything, protection included
};

// How the oscillator bits of the configuration word are laid out.
enum class OscillatorFuses {
    ByFuseSet,      // two bits, or three with OSC2, as the fuse set and calibration word say
    HsOrIntRcBit0,  // bit 0 alone: HS at 0, internal RC at 1
};

// What the operations need to write and erase a flash family.
struct FlashTraits {
    // Bit n set: the family accepts command n. The operations send no other.
    std::uint64_t commands = 0;
    FlashWrite programWrite;  // one block of program memory
    FlashWrite dataWrite;     // one data byte
    FlashWrite configWrite;   // one location of the configuration area (ID or configuration word)
    int dischargeFineUnits = 0;  // after an end command, before the next command
    FlashErase erase = FlashErase::None;
    int eraseFineUnits = 0;       // each bulk erase, or the chip erase
    int setupEraseFineUnits = 0;  // the setup erase of a protected part
    // Configuration bits the factory set that every configuration write keeps from the part.
    std::uint16_t factoryConfigBits = 0;
    // The bits of 2007h the family implements (the factory bits included); the others read 0,
    // so a configuration write is verified on these alone.
    std::uint16_t implementedConfigBits = 0x3FFF;

    constexpr bool accepts(int command) const {
        return command >= 0 && command < 64 && ((commands >> command) & 1u) != 0;
    }
};

// The part the simulated programmer puts in the socket for a part of the family.
enum class SimulatedKind {
    None,      // nothing: the family is refused before the programmer is touched
    Eeprom14,  // 14-bit core, timed writes
    Eprom14,   // 14-bit core, programming pulses
    Eprom12,   // 12-bit core, programming pulses
    Flash14,   // 14-bit flash core, of the flash record the row names
};

// One row per programming family: one place says what a family does. Every fact has a default
// that the older families share, so that a new fact is one added line here and a value in the
// rows that differ.
struct FamilyTraits {
    int family = 0;
    // The programmer programs the family; a part of a family it does not is refused before any
    // command starts.
    bool programmable = true;
    // 12-bit program words, listed with three hex digits; the configuration word one step below
    // program word 0.
    bool twelveBitCore = false;
    ProgramAlgorithm algorithm = ProgramAlgorithm::TimedWrites;
    // The 12-bit core's address counter starts at the configuration word, one step below program
    // word 0; the 14-bit cores reach their configuration area through Load Configuration.
    bool counterStartsAtConfigWord = false;
    // The Erase command clears the part (program and data memory, configuration, protection).
    bool erasable = false;
    // The text of the box the Erase command shows while it runs; nullptr: "Erasing " and the
    // part's name.
    const char* erasingText = nullptr;
    // The part is erased before each Program command writes it.
    bool erasedBeforeProgramming = false;
    // The catalogue's write time stretches the fixed waits after configuration and ID writes.
    bool timedWriteCycles = false;
    EntryOrder entryOrder = EntryOrder::VddThenVpp;
    // Words a write takes at once (1: every word is written on its own).
    int writeBufferWords = 1;
    // Hex digits a program word is listed with.
    int wordHexDigits = 4;
    FactoryCalibration calibration = FactoryCalibration::None;
    // The bits of the configuration word that still read back as written once code protection
    // is on (a verify compares no others then).
    std::uint16_t readableUnderProtection = 0x007F;
    // What the simulated programmer models a part of the family as, and for a flash family the
    // letter of its record there (the programming documents' grouping of the parts).
    SimulatedKind simulated = SimulatedKind::Eprom14;
    char simulatedFlashFamily = 0;

    // How a flash family is written and erased (nothing for the other families).
    const FlashTraits* flash = nullptr;
    // The pin CCP1 is on while the CCPMX bit keeps its erased value (the other choice is RB3);
    // nullptr for a family without the bit.
    const char* ccp1DefaultPin = nullptr;
    // The configuration word's LVP bit: while it is 1 the part also enters programming with PGM
    // raised and then MCLR taken to Vdd (no 13 V); 0 for a family without low-voltage entry.
    std::uint16_t lowVoltageMask = 0;
};

// The family row of a catalogue family number; a number without a row of its own gets the row
// the operations have always used for it (timed writes, no erase, no stretched waits).
const FamilyTraits& familyTraits(int family);
// Every family row, in the order of their numbers.
std::vector<const FamilyTraits*> familyRows();
// Adds a family row for as long as the object lives (a family the catalogue file brings with
// its own programming rules; the number must be one without a row).
class FamilyRowScope {
  public:
    explicit FamilyRowScope(const FamilyTraits& row);
    ~FamilyRowScope();
    FamilyRowScope(const FamilyRowScope&) = delete;
    FamilyRowScope& operator=(const FamilyRowScope&) = delete;

  private:
    int family_;
};

// The family's parts have flash program memory.
inline bool isFlashFamily(int family) {
    return familyTraits(family).flash != nullptr;
}
// The 12-bit cores: 12-bit words, the configuration word one step below program word 0.
inline bool isTwelveBitFamily(int family) {
    return familyTraits(family).twelveBitCore;
}
// The family keeps a factory RETLW in the last program word, which Program and Erase write back
// whatever the image holds there.
inline bool keepsOscillatorWord(int family) {
    return familyTraits(family).calibration == FactoryCalibration::OscillatorWordAndBandgap;
}

// One row per part whose rules differ from its family's, keyed by the part's name.
struct PartQuirks {
    const char* name = "";
    // The programming voltage always goes out on this Vpp line (0: as the catalogue line says).
    int vppLine = 0;
    // Program words from this one on hold the factory calibration (0: none). They are verified
    // never, and programmed only while the calibration protection is off.
    int calibrationAreaFrom = 0;
    // Configuration bits the factory set that a fuse write keeps as the part has them.
    std::uint16_t factoryConfigBits = 0;
    // The fuse set's data-protection bits (named CPC) protect the calibration area instead: they
    // are kept as the part has them, and are shown as calibration protection.
    bool protectsCalibration = false;
    OscillatorFuses oscillator = OscillatorFuses::ByFuseSet;
    // The part sits in an adaptor, not in the programmer's own socket.
    bool needsAdaptor = false;
};

// The part's row, or nothing when the part follows its family.
const PartQuirks* partQuirks(const std::string& name);

// Everything the operations need to know about the current part, from the three places above.
struct DeviceTraits {
    FamilyTraits family;
    PartQuirks quirks;
    int vppLine = 1;  // 1 or 2
    WriteStart writeStart = WriteStart::EraseThenWrite;
    EraseSequence erase = EraseSequence::ClearProtectionOnly;
    int writeUnits = 0;  // coarse units one timed write takes (timed-write families)
    bool needsAdaptor = false;
};

DeviceTraits deviceTraits(const DeviceDescriptor& device);

// The configuration bits a fuse write keeps as the part in the socket has them: the family's
// factory bits, the part's own, and the calibration protection of a part whose CPC guards it.
std::uint16_t keptConfigBits(const DeviceDescriptor& device);
// The configuration word a fuse write puts into the part for the image's word: the kept bits as
// the part has them, the fuse set's bits named 0 cleared.
std::uint16_t writtenConfigWord(const DeviceDescriptor& device, std::uint16_t imageWord,
                                std::uint16_t partWord);
// The bits of the configuration word at 2007h that a verify compares once `written` is in the
// part: the ones the family implements and the fuse set names (the kept bits with them), and,
// where `written` turns code protection on, only the ones that still read back then. Program's
// fuse verify and the batch verify both compare these.
std::uint16_t comparedConfigBits(const DeviceDescriptor& device, std::uint16_t written);
// The bits of the second configuration word at 2008h a verify compares (0: the part has none).
std::uint16_t comparedConfig2Bits(const DeviceDescriptor& device);

// The Erase command clears the part: its family can be erased electrically. The menu, the
// function keys, the batch mode and the command itself all ask this.
bool canErase(const DeviceDescriptor& device);

// The Vpp line (1 or 2) a part's programming voltage goes out on.
int programmingVppLine(const std::string& name, int vppLineSelect);

// ---- The serial protocol's documented timing
// The shortest times a family's programming documents allow for the steps of the serial protocol,
// in nanoseconds. The programmer adds its margin and its own floor (link/protocol_timing.h).
struct SerialTimes {
    std::uint32_t clockHighNs = 100;         // clock high; the data bit set up before the fall
    std::uint32_t clockLowNs = 100;          // clock low; the data bit held after the fall
    std::uint32_t commandToDataNs = 1000;    // last clock of a command to the first of its data
    std::uint32_t betweenCommandsNs = 1000;  // last clock of a frame to the next command
    std::uint32_t outputValidNs = 80;        // clock rise to the part's data output valid
    // The programming pulse of the pulse-programmed families, from the latch of begin
    // programming to the first clock of the next command.
    std::uint32_t programPulseNs = 100'000;
};
// The documented times of a programming family (docs/serial_timing.md lists their sources).
const SerialTimes& serialTimes(int family);

// Catalogue write times from this one on use begin programming (erase, then write) and no bulk
// erase; shorter ones use begin programming only after a bulk erase.
inline constexpr int kEraseWriteFrom = 10;
// Pins of the largest package the programmer's own socket takes.
inline constexpr int kMaxSocketPins = 40;

}  // namespace tolmak

#pragma once
// The chip's own device ID at 2006h: read at the start of every device command of a part that
// has one, so that a command meant for one part is not run on another; and read to find which
// part of the catalogue sits in the socket (Detect Device, batch --device auto).
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/device_traits.h"
#include "operations/op_result.h"

namespace tolmak {

struct Catalogue;

inline constexpr std::uint16_t kConfigAreaAddress = 0x2000;  // the first ID word
inline constexpr std::uint16_t kDeviceIdAddress = 0x2006;
// Bits 13:5 name the part, bits 4:0 its revision.
inline constexpr std::uint16_t kDeviceIdMask = 0x3FE0;
// Increments from the first ID word (2000h) to the device ID.
inline constexpr int kDeviceIdSteps = kDeviceIdAddress - kConfigAreaAddress;

// The part of an ID word that names the part.
constexpr std::uint16_t deviceIdOf(std::uint16_t word) {
    return static_cast<std::uint16_t>(word & kDeviceIdMask);
}
// A word no part answers with: a data line held low or left high (no part, a part that did not
// enter programming mode), or no device field at all.
constexpr bool isSensibleIdWord(std::uint16_t word) {
    return word != 0x3FFF && deviceIdOf(word) != 0;
}

// Reads the ID word of the part in the socket, powered up as the current device enters
// programming mode and powered down again.
std::uint16_t readDeviceIdWord();

// The name of the catalogue's device whose ID is that one, or "" when none has it.
std::string cataloguePartWithId(const Catalogue& catalogue, std::uint16_t id);
// The same from the catalogue file ("" when it cannot be read).
std::string cataloguePartWithId(std::uint16_t id);

// The three lines of the Warning about another part in the socket: the chosen device, and the
// catalogue's part that answers (or the ID word, when no catalogue part has it).
struct OtherPartLines {
    std::string line1, line2, line3;
};
OtherPartLines otherPartLines(const std::string& chosen, const std::string& answering,
                              std::uint16_t word);

// At the start of a device command, after the hardware check, for a part with a device ID: Ok
// when the part answers the current device's ID or the user goes on past the Warning; Cancelled
// when the user does not; HardwareFault when the part answers nothing sensible (reported as the
// hardware check reports a fault). A part without an ID is not read: Ok.
OpResult CheckDeviceId();

// The entry orders Detect Device tries, in order. With a current device that enters with the
// programming voltage before the supply, that order first (every command of that device enters
// so), then supply first; with any other device supply first alone, so that an old part, whose
// rules forbid the programming voltage without its supply, never gets it from a detection.
std::vector<EntryOrder> detectionEntryOrders();

// What Detect Device found: the word the part answered (the first sensible one of the entry
// orders tried) and the catalogue's part with its ID ("" when none has it).
struct Detection {
    bool answered = false;
    std::uint16_t word = 0x3FFF;
    std::string name;
};
// Reads the device ID with each entry order in turn until one gives a sensible word; the
// current device is left as it was. The caller has checked the programmer.
Detection detectPart(const Catalogue& catalogue);

// The command: checks the programmer, reads the ID and makes the catalogue's part with that ID
// current, telling the user what was found. Ok when a part was made current; HardwareFault when
// no programmer or no sensible answer (reported as the hardware check does); Refused when no
// catalogue part has the ID or the catalogue cannot be read (reported in an Error box).
OpResult DetectDevice();

}  // namespace tolmak

#pragma once
// The device operations behind the six commands: read and blank check, erase, program and verify,
// the configuration word. Each acts on the current device, the image and the settings, reports to
// the user itself, leaves the programmer powered down and its lines idle however it ends, and
// says how it ended.
#include <cstdint>

// The operations' messages show numbers with hexText.
#include "image/hex_text.h"
#include "operations/op_result.h"

namespace tolmak {

// Copies the device into the image: program memory, ID words, EEPROM data, configuration word.
OpResult ReadDevice();
// Tells the user whether every program word and data byte is erased; Failed when not.
OpResult BlankCheck();
// Clears program memory, data memory and the configuration word, code protection included.
OpResult EraseDevice();
// The whole Program command after the frame: erase (EEPROM parts), program, verify, fuses.
OpResult ProgramDevice();
// Programs program memory (data = 0) or data memory (data = 1).
OpResult ProgramPass(int data);
// Compares one memory with the image, stopping at the first difference.
OpResult VerifyPass(int data);
// The Verify command: lists up to eleven differences.
OpResult VerifyDevice();
// Writes the image's configuration word and reads it back.
OpResult ProgramFuses();
// The configuration word of the device in the socket.
std::uint16_t ReadConfigWord();
// The second configuration word at 2008h of a 14-bit part.
std::uint16_t ReadSecondConfigWord();

// The part's configuration words against the image's, as a verify compares them: the word at
// 2007h as Program would write it (the bits the part keeps taken from the part), on the bits the
// family's rule compares; then the second word at 2008h where the part has one.
struct ConfigComparison {
    bool agrees = true;
    std::uint16_t read = 0;   // 2007h as read
    bool agrees2 = true;      // 2008h, compared only when 2007h agrees
    std::uint16_t read2 = 0;  // 2008h as read
};
ConfigComparison compareConfigWords(std::uint16_t imageWord, std::uint16_t imageWord2);

// The coarse units of the fixed waits after a configuration-word and an ID-word write.
inline constexpr int kFuseWriteUnits = 10;
inline constexpr int kIdWriteUnits = 15;
// A fixed wait stretched to the part's own write time where that is longer.
int writeWaitAtLeast(int fixedUnits);

}  // namespace tolmak

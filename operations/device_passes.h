#pragma once
// What the device operations' own files share: one memory as a pass walks it, where a pass
// stopped, the one loop that compares a memory with the image, and the walk through the
// configuration area. Included only by the operations' files (device_*.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/device_traits.h"
#include "operations/op_result.h"
#include "shell_core/message_box.h"

namespace tolmak {

// Data memory holds bytes: a read gives them in the low 8 bits of the word.
inline constexpr std::uint16_t kDataByteMask = 0x00FF;
// The word Load Configuration is given before the configuration area is only read.
inline constexpr std::uint16_t kConfigAreaReadLoad = 0x3FFF;
// Increments from the first ID word to the configuration word in the configuration area.
inline constexpr int kConfigWordSteps = 7;
inline constexpr int kConfigAreaLocations = kConfigWordSteps + 1;
inline constexpr int kConfigAreaReadWait = 50;  // fine units after Load Configuration

// The traits of the current device.
DeviceTraits currentTraits();
// The 12-bit core's counter starts at the configuration word, one below program word 0.
bool counterStartsAtConfigWord();
std::uint16_t blank();
// Shows the address (of count locations) on the progress window every few locations, and asks
// there whether the user wants the command stopped: true when the pass is to stop before the
// word at a.
bool progressAt(int a, int count);

// One memory as the passes see it.
struct Pass {
    int count;
    std::uint16_t mask;
    int load;
    int read;
    bool data;
    std::uint16_t entry(int a) const;
};
// Program memory (data = 0) or data memory (data = 1) of the current device.
Pass passFor(int data);

// The location where a pass stopped: reported once the device is powered down.
struct Stop {
    bool failed = false;
    unsigned address = 0, expected = 0, read = 0;
    bool idWord = false;     // the address is the number of an ID word
    bool cancelled = false;  // the user stopped the pass before the word at the address
};
Stop programFailed(unsigned a, unsigned expected, unsigned read);
Stop idWordFailed(unsigned k, unsigned expected, unsigned read);
// The pass stopped by the user before the word at a: noted for the report (commandNotes).
Stop cancelledAt(int a, int count);
// "address expected read" as the failure boxes show them.
std::string failureLine(const Stop& stop);
// The failure box of a pass that stopped there, its words labelled for the front ends that print
// them.
FailureReport failureReport(const std::string& title, double mode, const Stop& stop, bool dataPass);

// The program passes of the two ways of writing (the caller powers the device up and down).
Stop timedWritePass(const Pass& p);  // device_timed_writes.cpp
Stop pulsePass(const Pass& p);       // device_pulses.cpp

// A location whose contents differ from the image.
struct Difference {
    int address;
    std::uint16_t expected, read;
};
struct Comparison {
    std::size_t maxDifferences;  // the walk stops at the one that reaches this count
    bool skipsCalibrationWord;   // a factory calibration in the last word is not compared
    bool* cancelled = nullptr;   // set when the user stopped the walk (noted for the report)
};
// Walks one memory, reading each location and comparing it with the image (the caller powers
// the device up and down).
std::vector<Difference> compareWithImage(const Pass& p, const Comparison& rule);

// Enters the configuration area with Load Configuration of the given word and waits for it.
void loadConfigurationArea(std::uint16_t word);
// Reads the ID words and the configuration word of a 14-bit core from the configuration area
// (after loadConfigurationArea), either one may be left out.
void readConfigurationArea(std::uint16_t* idWords, std::uint16_t* configWord);

// ---- A command the user stopped (device_operations.cpp)
// Tells the user where the command stopped (commandNotes) and what the part now holds; the
// outcome Interrupted.
OpResult reportCancelled(const std::string& holds, const std::string& more);
// What became of the part's factory calibration, for the report of a stopped Program: put back
// after the erase, or never touched; "" for a part without one.
std::string calibrationAfterCancel();

// ---- The configuration word's write, steps every family shares (device_operations.cpp)
inline constexpr double kHoldBeforeFuses = 0.7;
inline constexpr double kHoldAfterFuses = 0.4;
// The image's configuration word as it is to be written: the bits the factory set taken from the
// part in the socket, then ANDed with ConfigAndMask. The image keeps the result.
std::uint16_t configWordToWrite();
// The progress box that names the word.
void announceFuses(std::uint16_t word);
// How a configuration word's write ended: the word written and the word read, which word it
// was ("configuration word", ...), and whether the part's write may only clear bits (a flash
// part: a write that does not erase the word first, or a protected part that takes none).
struct FuseCheck {
    std::uint16_t written = 0;
    std::uint16_t read = 0;
    bool verified = false;
    std::string word = "configuration word";
    bool clearsBitsOnly = false;
};
// Closes the progress box, reports "Fuse Failure " with the word written and the word read when
// the write did not verify (saying that an erase is needed when a bit had to go from 0 to 1 on
// a part whose writes only clear bits), and redraws the status panel.
OpResult fusesOutcome(const FuseCheck& check);

// ---- The flash families (device_flash.cpp)
// Locations from the start of the configuration area (2000h) to the second configuration word or
// the calibration word (2008h).
inline constexpr int kSecondWordSteps = kConfigWordSteps + 1;
// How the current part is written and erased; nothing when it is not a flash part.
const FlashTraits* currentFlash();
// Moves the part's counter on by that many locations.
void stepAddress(int steps);
// One write cycle: the begin, its wait, and the end command where the programmer ends it.
void runWriteCycle(const FlashWrite& write);
// Writes one location of the configuration area where the counter stands, reads it back.
std::uint16_t writeConfigurationLocation(std::uint16_t word);
// Program memory a write buffer at a time (with the ID words when asked), or data memory.
Stop flashPass(const Pass& p);
// The family's erase (the caller powers nothing; each step powers the part itself), with the
// factory calibration of the configuration area written back in the erase's own power cycle.
// False after a reported failure of that write.
bool flashEraseSequence();
// The whole erase of a flash part, its factory calibration kept. Refused when a lost calibration
// has no value to replace it.
OpResult eraseFlashPart(bool forProgram);
// The configuration words of a flash part: the second (2008h) first where the part has one,
// 2007h with its code protection last.
OpResult programFlashFuses();

}  // namespace tolmak

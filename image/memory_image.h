#pragma once
// The one in-memory copy of the target: program words, EEPROM data, configuration word, ID words,
// and what the image holds.
#include <array>
#include <cstdint>
#include <string>

namespace tolmak {

inline constexpr int kProgramMemoryWords = 0x3002;  // word addresses 0 to 0x3001
inline constexpr int kDataMemoryBytes = 0x401;      // byte addresses 0 to 0x400
inline constexpr int kIdWordCount = 4;

inline constexpr const char* kEmptyProgramTitle = "Program Data";
inline constexpr const char* kEmptyDataTitle = "EE Data";

struct MemoryImage {
    std::array<std::uint16_t, kProgramMemoryWords> ProgramMemory{};
    std::array<std::uint16_t, kDataMemoryBytes> DataMemory{};
    std::uint16_t ConfigWord = 0x3FFF;
    // The second configuration word at 2008h, for the parts that have one.
    std::uint16_t ConfigWord2 = 0x3FFF;
    std::array<std::uint16_t, kIdWordCount> IdWords{};
    // The erased value of a program word for the current device (set by device selection).
    std::uint16_t BlankValue = 0;

    bool DataPresent = false;
    bool IdWordsLoaded = false;
    // The views' titles: the file each part of the image came from or went to, or the texts of an
    // empty image. They change with the image, so a load that is refused keeps them too.
    std::string ProgramTitle = kEmptyProgramTitle;
    std::string DataTitle = kEmptyDataTitle;
    // The remembered file names and extensions that belong to the image are kept once, in the
    // Settings record, because the settings file stores them; how the views show the image (top
    // lines, open windows) is kept by the views (image/view_state.h).
};

extern MemoryImage gImage;

// Reads and writes of single entries; an address outside a buffer reads as 0 and writes nothing.
std::uint16_t GetProgramWord(int address);
void SetProgramWord(int address, std::uint16_t word);
std::uint16_t GetDataByte(int address);
void SetDataByte(int address, std::uint16_t value);
std::uint16_t GetIdWord(int k);
void SetIdWord(int k, std::uint16_t word);

// Every program word to BlankValue, every data byte to 0xFF; nothing else changes.
void FillBlank();
// The same for an image that is not (yet) the one of the run.
void fillBlank(MemoryImage& image);
// FillBlank, no data present, the second configuration word blank, both view titles back to their
// empty-image texts.
void ClearBuffer();
// The same for an image that is not (yet) the one of the run.
void clearBuffer(MemoryImage& image);

// The erased value of a program word for a family code.
std::uint16_t blankValueForFamily(int family);

}  // namespace tolmak

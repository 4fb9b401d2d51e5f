#pragma once
// What the fuzz targets share: the input as an in-memory file, a byte reader for the choices an
// input makes before its text, and the program records put back to their start-up state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/device_descriptor.h"
#include "fuzz/fuzz_check.h"
#include "image/memory_image.h"

namespace tolmak::fuzz {

// An anonymous in-memory file (memfd): the readers that open a path read it through
// /proc/self/fd without anything touching a file system. One is made per target and refilled
// for every input.
class MemoryFile {
  public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void fill(std::string_view bytes);
    std::string contents() const;
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Takes the leading bytes of an input as choices; once they run out every choice reads 0.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}
    std::uint8_t byte() {
        if (text_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(text_.front());
        text_.remove_prefix(1);
        return b;
    }
    // High byte first.
    std::uint16_t word() {
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // What is left of the input.
    std::string_view rest() const { return text_; }

  private:
    std::string_view text_;
};

// The records back to their start-up state, the box logs empty, no display, no keyboard.
void resetProgram();

// Whether two descriptors are equal in every member.
bool sameDescriptor(const DeviceDescriptor& a, const DeviceDescriptor& b);

// A descriptor of any geometry that device selection accepts (sizes within the image buffers),
// chosen by the input: family (every family code), sizes, the calibration word, a second
// configuration word, and one of a few names that the placement rules tell apart.
DeviceDescriptor chosenDevice(Choices& choices);

// Word-by-word equality of two images over their whole arrays and the other fields a read sets.
bool sameImageContents(const MemoryImage& a, const MemoryImage& b);

}  // namespace tolmak::fuzz

namespace tolmak {
struct Catalogue;
}

namespace tolmak::fuzz {

// The catalogue shipped in data/, read once; the program's own path is made to lie beside it,
// so that a selection by name (a program file naming its device) reads that catalogue.
const Catalogue& shippedCatalogue();

// The choices of the HEX targets: an options byte (bit 0 INHX16, bit 1 a data file), then the
// index of a shipped device made current. False when that device cannot be made current.
bool chooseLayoutAndDevice(Choices& choices, bool& isDataFile);

}  // namespace tolmak::fuzz

#pragma once
// What the HEX tests share: a program folder with a small device catalogue, the making current
// of a device by name, and records built with their own checksum.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/hex_reader.h"

namespace tolmak::test {

// The devices the HEX tests work with, one of each kind that the reader and writer tell apart.
inline constexpr const char* kTestCatalogue =
    "; name      words data family fuses pins pulses over cal warn vpp\r\n"
    "PIC16C84    1024  64   1      1     18   25     10   0   0    1\r\n"
    "PIC16F84    1024  64   1      1     18   25     10   0   0    1\r\n"
    "PIC16CR84   1024  64   1      1     18   25     10   0   0    1\r\n"
    "PIC16F628   2048  128  1      1     18   25     10   0   0    1\r\n"
    "PIC16C74    4096  0    2      1     40   25     3    0   0    1\r\n"
    "PIC16C57    2048  0    4      1     28   25     11   0   0    1\r\n"
    "PIC12C508   512   0    4      1     8    25     11   1   0    1\r\n"
    "PIC14000    4096  0    2      1     28   25     3    0   1    2\r\n"
    "PIC12C671   1024  0    2      1     8    25     3    1   0    1\r\n"
    "ODD10       10    4    1      1     18   25     10   0   0    1\r\n"
    "PIC12F675   1024  128  5      1     8    0      0    1   0    1\r\n"
    "PIC16F88    4096  256  8      1     18   0      0    0   0    1\r\n"
    "PIC16F877A  8192  256  9      1     40   0      0    0   0    1\r\n"
    "PIC12F683   2048  256  11     1     8    0      0    0   0    1\r\n"
    "F1 1 0 0 0 0 0 0 0 0 CP0 /PWRTE WDTE -\r\n";

// A temporary folder holding the catalogue beside a fake program path that is made the program's
// own path; the records are put back to their start-up state.
class ProgramFolder {
  public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Makes the named catalogue device current by name and empties the image; false when it did not
// become current.
bool useDevice(const std::string& name);

// Gives the current device a second configuration word at 2008h, as the catalogue gives the
// PIC16F87/88 (the test catalogue's lines name no second fuse set).
void giveSecondConfigWord();

// One record: count, address, type, data and a checksum that makes the bytes sum to 0.
std::string record(int count, int address, int type, const std::vector<int>& bytes);
// The same with the count taken from the number of data bytes.
std::string record(int address, int type, const std::vector<int>& bytes);

void writeBytes(const std::filesystem::path& file, const std::string& bytes);
std::string readBytes(const std::filesystem::path& file);

// Fills the parts of the image that files carry with random contents for the current device:
// program words and data entries in groups of four, some groups blank, some words blank; data
// entries below 0x100 unless wideData; random ID words and configuration words.
void fillRandomImage(std::mt19937& rng, bool wideData);

// Reads the records of the text into the image of the run by the current device (partly, when
// the text is refused part way) and shows the boxes they gave, as a caller does.
HexReadOutcome readRecords(const std::string& text, bool isDataFile);

// How many times the views were sent back to their first line since the recorder was last cleared:
// "programViewTop" or "dataViewTop".
int viewsSentToTop(const std::string& which);

// The fixtures assembled from our own sources.
std::filesystem::path fixturePath(const std::string& name);

}  // namespace tolmak::test

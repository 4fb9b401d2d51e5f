#pragma once
// The pure part of the re-ordering utility: reading HEX text into the 32 KB byte image and
// writing the image back as ascending records. No file or console I/O happens here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace reorder {

inline constexpr std::size_t kImageSize = 0x8000;
inline constexpr unsigned kHighestAddress = kImageSize - 1;
inline constexpr std::uint8_t kBlankByte = 0xFF;
inline constexpr unsigned kBytesPerRecord = 16;
inline constexpr std::string_view kEndRecord = ":00000001FF";
inline constexpr std::string_view kLineEnd = "\r\n";

// Called with the address of every data byte as it is read or written (the running display).
using ShowAddress = std::function<void(std::uint16_t address)>;

// The longest line of an Intel HEX file: the record mark and, as two hex digits each, the count,
// the two address bytes, the type, at most 255 data bytes and the checksum:
// 1 + 2 * (1 + 2 + 1 + 255 + 1) = 521. A longer line is refused once its 522nd character is read
// (a CR right before the line's LF does not count), so that no input needs more memory than that.
inline constexpr unsigned kLongestLine = 521;

// Where the records are read from: the next character, or -1 at the end.
class CharSource {
  public:
    virtual ~CharSource() = default;
    virtual int next() = 0;
};

enum class LoadStatus {
    Loaded,
    NoRecord,         // the input holds no record mark at all: it is not a HEX file
    LineTooLong,      // a line is longer than kLongestLine
    AddressTooHigh,   // a data byte lay above kHighestAddress
    MalformedRecord,  // a record field had no hex digit, the text ended inside a record, or
                      // more digits followed on its line than its count announced
    AddressAbove64K,  // an extended-address record moved the records after it above 64 KB
};

struct LoadResult {
    LoadStatus status = LoadStatus::Loaded;
    std::uint16_t min = 0xFFFF;  // lowest address stored
    std::uint16_t max = 0;       // highest address stored
    unsigned line = 0;           // line (1-based) of the record or line that stopped the reading
};

// Fills the image with kBlankByte, then stores the data bytes of every record up to the first
// record of type 1. Fields are read in free form: blanks before a field are skipped, a field
// takes up to its width of hex digits of either case, and checksums are not verified. The
// extended-address records (types 2 and 4) store nothing when their value is 0 and stop the
// reading otherwise; the start-address records (types 3 and 5) store nothing; every other type
// counts as data at its address. Addresses are byte addresses, so a record whose line holds more
// digits after its checksum (a word count, as INHX16 has) is malformed. The input is read one
// character at a time and never held.
LoadResult loadRecords(CharSource& input, std::vector<std::uint8_t>& image,
                       const ShowAddress& showAddress);
LoadResult loadRecords(std::string_view text, std::vector<std::uint8_t>& image,
                       const ShowAddress& showAddress);

// One data record with upper-case digits and its two's-complement checksum, without a line end.
std::string formatRecord(std::uint16_t address, const std::uint8_t* data, std::size_t count);

// The records for the addresses min to max in steps of kBytesPerRecord (the last record takes
// whatever remains, up to kBytesPerRecord + 1 bytes), each ended by CR LF, then the end record
// without a line end. When min is above max only the end record is written.
std::string writeRecords(const std::vector<std::uint8_t>& image, std::uint16_t min,
                         std::uint16_t max, const ShowAddress& showAddress);

}  // namespace reorder

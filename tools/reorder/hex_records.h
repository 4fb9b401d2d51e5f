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

enum class LoadStatus {
    Loaded,
    AddressTooHigh,   // a data byte lay above kHighestAddress
    MalformedRecord,  // a record field had no hex digit, the text ended inside a record, or
                      // more digits followed on its line than its count announced
    AddressAbove64K,  // an extended-address record moved the records after it above 64 KB
};

struct LoadResult {
    LoadStatus status = LoadStatus::Loaded;
    std::uint16_t min = 0xFFFF;  // lowest address stored
    std::uint16_t max = 0;       // highest address stored
    unsigned line = 0;           // line (1-based) of the record that stopped the reading
};

// Fills the image with kBlankByte, then stores the data bytes of every record up to the first
// record of type 1. Fields are read in free form: blanks before a field are skipped, a field
// takes up to its width of hex digits of either case, and checksums are not verified. The
// extended-address records (types 2 and 4) store nothing when their value is 0 and stop the
// reading otherwise; the start-address records (types 3 and 5) store nothing; every other type
// counts as data at its address. Addresses are byte addresses, so a record whose line holds more
// digits after its checksum (a word count, as INHX16 has) is malformed.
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

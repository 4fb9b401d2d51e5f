#pragma once
// Intel HEX text for the tests, made and checked independently of the tools under test.
#include <cstdint>
#include <string>
#include <vector>

namespace tools_test {

inline constexpr const char* kEndRecord = ":00000001FF";
inline constexpr unsigned kDataType = 0;

// A record with upper-case digits and a correct checksum, without a line end.
std::string hexRecord(unsigned address, const std::vector<std::uint8_t>& data,
                      unsigned type = kDataType);

// A recognisable byte for each address, so that a byte stored in the wrong place shows.
std::uint8_t patternByte(unsigned address);
std::vector<std::uint8_t> patternBytes(unsigned first, unsigned count);

struct DecodedRecord {
    unsigned address;
    std::vector<std::uint8_t> data;
};

// Reads a file that must be data records, each "\r\n"-ended, upper-case, type 00, with a correct
// checksum, then the end record with nothing after it. On any deviation, problem says what and
// the result is empty.
std::vector<DecodedRecord> decodeStrict(const std::string& file, std::string& problem);

}  // namespace tools_test

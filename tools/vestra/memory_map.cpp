#include "memory_map.h"

#include <optional>

namespace vestra {

namespace {

constexpr unsigned kCountDigits = 2;
constexpr unsigned kAddressDigits = 4;
constexpr unsigned kTypeDigits = 2;
constexpr unsigned kByteDigits = 2;
constexpr unsigned kExtendedSegmentAddressType = 2;
constexpr unsigned kStartSegmentAddressType = 3;
constexpr unsigned kExtendedLinearAddressType = 4;
constexpr unsigned kStartLinearAddressType = 5;
constexpr char kRecordMark = ':';

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Free-form number reading: blanks first, then one to maxDigits hex digits of either case.
std::optional<unsigned> readHex(std::string_view text, std::size_t& pos, unsigned maxDigits) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    unsigned value = 0;
    unsigned digits = 0;
    while (digits < maxDigits && pos < text.size()) {
        int digit = hexValue(text[pos]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
        ++digits;
        ++pos;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// Whether the count data bytes that follow hold a value other than 0; digits that cannot be read
// count as nothing.
bool valueIsNonZero(std::string_view text, std::size_t& pos, unsigned count) {
    bool nonZero = false;
    for (unsigned i = 0; i < count; ++i) {
        std::optional<unsigned> byte = readHex(text, pos, kByteDigits);
        if (!byte) break;
        nonZero = nonZero || *byte != 0;
    }
    return nonZero;
}

}  // namespace

MemoryMap memoryMap(std::string_view text) {
    MemoryMap map;
    std::vector<Run>& runs = map.runs;
    bool started = false;
    // Set by an extended address other than 0: the records after it lie above 64 KB.
    bool above64K = false;
    std::uint16_t rangeStart = 0;
    std::uint16_t next = 0;
    // Counted apart from next - rangeStart, which reads 0 both for an empty run and a full 64 KB.
    unsigned long runBytes = 0;
    auto closeRun = [&] {
        if (runBytes > 0) runs.push_back({rangeStart, static_cast<std::uint16_t>(next - 1)});
    };

    std::size_t pos = 0;
    while ((pos = text.find(kRecordMark, pos)) != std::string_view::npos) {
        ++pos;
        std::optional<unsigned> count = readHex(text, pos, kCountDigits);
        std::optional<unsigned> address = count ? readHex(text, pos, kAddressDigits) : std::nullopt;
        if (!address) continue;
        const unsigned type = readHex(text, pos, kTypeDigits).value_or(0);
        if (type == kExtendedSegmentAddressType || type == kExtendedLinearAddressType) {
            above64K = valueIsNonZero(text, pos, *count);
            continue;
        }
        if (type == kStartSegmentAddressType || type == kStartLinearAddressType) continue;
        if (above64K) {
            if (*count > 0) map.dataAbove64K = true;
            continue;
        }

        if (!started) {
            started = true;
            rangeStart = static_cast<std::uint16_t>(*address);
        } else if (*address != next) {
            closeRun();
            rangeStart = static_cast<std::uint16_t>(*address);
            runBytes = 0;
        }
        next = static_cast<std::uint16_t>(*address + *count);
        runBytes += *count;
    }
    // In a normal file the run still open is the empty one that the end record opens. It holds
    // data when the end record is missing, or when the last run reached FFFF and the end record at
    // 0000 continued it.
    if (started) closeRun();
    return map;
}

}  // namespace vestra

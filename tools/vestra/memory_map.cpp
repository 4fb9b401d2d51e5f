#include "memory_map.h"

#include <optional>

namespace vestra {

namespace {

constexpr unsigned kCountDigits = 2;
constexpr unsigned kAddressDigits = 4;
constexpr unsigned kTypeDigits = 2;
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

}  // namespace

std::vector<Run> memoryMap(std::string_view text) {
    std::vector<Run> runs;
    bool started = false;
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
        readHex(text, pos, kTypeDigits);  // read to step over it; the type does not matter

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
    // The run still open at the end is not printed: in a normal file it is the empty run that the
    // end record at address 0 opens.
    return runs;
}

}  // namespace vestra

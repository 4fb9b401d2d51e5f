// REORDER's record code: whatever text it loads, the records it writes are strict Intel HEX
// (upper-case digits, correct checksums, ascending contiguous data records, one end record) and
// hold exactly the bytes it loaded, at their addresses, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hex_records.h"

namespace {

constexpr std::string_view kEndRecord = ":00000001FF";

std::optional<unsigned> strictHex(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + d;
    }
    return value;
}

// Reads the written text strictly; every data byte is checked against the loaded image.
void checkWritten(std::string_view out, const std::vector<std::uint8_t>& image,
                  const reorder::LoadResult& loaded) {
    const bool empty = loaded.min > loaded.max;
    unsigned expected = loaded.min;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = out.find("\r\n", at);
        const std::string_view line =
            out.substr(at, end == std::string_view::npos ? out.npos : end - at);
        if (end == std::string_view::npos) {
            // The end record closes the text, without a line end.
            FUZZ_CHECK(line == kEndRecord);
            break;
        }
        FUZZ_CHECK(line.size() >= 11 && line[0] == ':');
        const auto count = strictHex(line, 1, 2);
        const auto address = strictHex(line, 3, 4);
        const auto type = strictHex(line, 7, 2);
        FUZZ_CHECK(count && address && type && *type == 0 && *count > 0);
        FUZZ_CHECK(line.size() == 11 + 2 * *count);
        FUZZ_CHECK(*address == expected);
        unsigned sum = *count + (*address >> 8) + (*address & 0xFF);
        for (unsigned i = 0; i < *count; ++i) {
            const auto byte = strictHex(line, 9 + 2 * i, 2);
            FUZZ_CHECK(byte && *address + i <= reorder::kHighestAddress);
            FUZZ_CHECK(*byte == image[*address + i]);
            sum += *byte;
        }
        const auto checksum = strictHex(line, 9 + 2 * *count, 2);
        FUZZ_CHECK(checksum && ((sum + *checksum) & 0xFF) == 0);
        expected += *count;
        at = end + 2;
    }
    // Every loaded address was written, and no other; outside them the image is blank.
    FUZZ_CHECK(empty ? expected == loaded.min : expected == loaded.max + 1u);
    static const std::vector<std::uint8_t> blank(reorder::kImageSize, reorder::kBlankByte);
    if (empty) {
        FUZZ_CHECK(image == blank);
    } else {
        FUZZ_CHECK(std::memcmp(image.data(), blank.data(), loaded.min) == 0);
        const std::size_t after = loaded.max + 1u;
        FUZZ_CHECK(std::memcmp(image.data() + after, blank.data(), image.size() - after) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> image(reorder::kImageSize);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    unsigned shown = 0;
    const auto count = [&](std::uint16_t) { ++shown; };
    const reorder::LoadResult loaded = reorder::loadRecords(text, image, count);
    if (loaded.status == reorder::LoadStatus::MalformedRecord) {
        FUZZ_CHECK(loaded.line >= 1);
        return 0;
    }
    if (loaded.status != reorder::LoadStatus::Loaded) return 0;
    const std::string out = reorder::writeRecords(image, loaded.min, loaded.max, count);
    checkWritten(out, image, loaded);
    // What it wrote reads back as the same image.
    static std::vector<std::uint8_t> again(reorder::kImageSize);
    const reorder::LoadResult reloaded = reorder::loadRecords(out, again, count);
    FUZZ_CHECK(reloaded.status == reorder::LoadStatus::Loaded);
    FUZZ_CHECK(again == image);
    return 0;
}

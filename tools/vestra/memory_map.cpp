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

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Thrown by the reader at the first character that makes a line too long.
struct LineTooLongError {
    unsigned line;
};

// The characters of the text with one of look-ahead, the lines counted and their lengths checked.
class Reader {
  public:
    explicit Reader(CharSource& input) : input_(input) {}

    // Moves just past the next record mark; false when there is none.
    bool skipToRecordMark() {
        for (int c = get(); c >= 0; c = get()) {
            if (c == kRecordMark) return true;
        }
        return false;
    }

    // Free-form number reading: blanks first, then one to maxDigits hex digits of either case.
    std::optional<unsigned> readHex(unsigned maxDigits) {
        while (isBlank(peek())) get();
        unsigned value = 0;
        unsigned digits = 0;
        while (digits < maxDigits) {
            const int digit = hexValue(peek());
            if (digit < 0) break;
            get();
            value = value * 16 + static_cast<unsigned>(digit);
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

  private:
    int peek() {
        if (!havePeeked_) {
            peeked_ = fetch();
            havePeeked_ = true;
        }
        return peeked_;
    }

    int get() {
        const int c = peek();
        havePeeked_ = false;
        return c;
    }

    // One character past the longest line may still be the CR of its line end; anything beyond
    // that ends the reading.
    int fetch() {
        const int c = input_.next();
        if (c < 0) return -1;
        if (c == '\n') {
            ++line_;
            lineLength_ = 0;
            return c;
        }
        ++lineLength_;
        if (lineLength_ > kLongestLine + 1 || (lineLength_ == kLongestLine + 1 && c != '\r')) {
            throw LineTooLongError{line_};
        }
        return c;
    }

    CharSource& input_;
    int peeked_ = -1;
    bool havePeeked_ = false;
    unsigned line_ = 1;
    unsigned lineLength_ = 0;
};

class TextSource final : public CharSource {
  public:
    explicit TextSource(std::string_view text) : text_(text) {}
    int next() override {
        return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : -1;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether the count data bytes that follow hold a value other than 0; digits that cannot be read
// count as nothing.
bool valueIsNonZero(Reader& reader, unsigned count) {
    bool nonZero = false;
    for (unsigned i = 0; i < count; ++i) {
        std::optional<unsigned> byte = reader.readHex(kByteDigits);
        if (!byte) break;
        nonZero = nonZero || *byte != 0;
    }
    return nonZero;
}

void mapRecords(Reader& reader, MemoryMap& map, const RunFound& runFound) {
    bool started = false;
    bool anyRecord = false;
    // Set by an extended address other than 0: the records after it lie above 64 KB.
    bool above64K = false;
    std::uint16_t rangeStart = 0;
    std::uint16_t next = 0;
    // Counted apart from next - rangeStart, which reads 0 both for an empty run and a full 64 KB.
    unsigned long runBytes = 0;
    auto closeRun = [&] {
        if (runBytes > 0) runFound({rangeStart, static_cast<std::uint16_t>(next - 1)});
    };

    while (reader.skipToRecordMark()) {
        std::optional<unsigned> count = reader.readHex(kCountDigits);
        std::optional<unsigned> address = count ? reader.readHex(kAddressDigits) : std::nullopt;
        if (!address) continue;
        anyRecord = true;
        const unsigned type = reader.readHex(kTypeDigits).value_or(0);
        if (type == kExtendedSegmentAddressType || type == kExtendedLinearAddressType) {
            above64K = valueIsNonZero(reader, *count);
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
    if (!anyRecord) map.status = MapStatus::NoRecord;
}

}  // namespace

MemoryMap memoryMap(CharSource& input, const RunFound& runFound) {
    MemoryMap map;
    Reader reader(input);
    try {
        mapRecords(reader, map, runFound);
    } catch (const LineTooLongError& tooLong) {
        map.status = MapStatus::LineTooLong;
        map.line = tooLong.line;
    }
    return map;
}

MemoryMap memoryMap(std::string_view text) {
    TextSource source(text);
    std::vector<Run> runs;
    MemoryMap map = memoryMap(source, [&](const Run& run) { runs.push_back(run); });
    map.runs = std::move(runs);
    return map;
}

}  // namespace vestra

#include "hex_records.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace reorder {

namespace {

constexpr unsigned kEndOfFileType = 1;
constexpr unsigned kExtendedSegmentAddressType = 2;
constexpr unsigned kStartSegmentAddressType = 3;
constexpr unsigned kExtendedLinearAddressType = 4;
constexpr unsigned kStartLinearAddressType = 5;
constexpr unsigned kCountDigits = 2;
constexpr unsigned kAddressDigits = 4;
constexpr unsigned kTypeDigits = 2;
constexpr unsigned kByteDigits = 2;
constexpr char kRecordMark = ':';
constexpr std::string_view kDataType = "00";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool isBlankInLine(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isBlank(int c) {
    return c == '\n' || isBlankInLine(c);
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

// Walks the HEX text the way a free-form reader does: it hunts for record marks and reads
// numbers of limited width, skipping whatever blanks come before them. It looks one character
// ahead and keeps nothing else, and it counts the lines and their lengths as it goes.
class FreeFormReader {
  public:
    explicit FreeFormReader(CharSource& input) : input_(input) {}

    // Moves just past the next record mark; false when there is none.
    bool skipToRecordMark() {
        for (int c = get(); c >= 0; c = get()) {
            if (c == kRecordMark) {
                markLine_ = line_;
                sawMark_ = true;
                return true;
            }
        }
        return false;
    }

    // Blanks, then one to maxDigits hex digits; nothing when no digit follows the blanks.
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

    // Whether a hex digit is next on the current line, after blanks.
    bool digitFollowsOnLine() {
        while (isBlankInLine(peek())) get();
        return hexValue(peek()) >= 0;
    }

    // The 1-based line on which the last record mark stood.
    unsigned recordLine() const { return markLine_; }
    bool sawRecordMark() const { return sawMark_; }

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

    // The next character of the input. One character past the longest line may still be the CR
    // of its line end; anything beyond that ends the reading.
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
    unsigned markLine_ = 0;
    bool sawMark_ = false;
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

struct RecordHeader {
    unsigned count = 0;
    unsigned address = 0;
    unsigned type = 0;
};

// How a record stopped the reading; nothing when the reading goes on.
using RecordStop = std::optional<LoadStatus>;

std::optional<RecordHeader> readHeader(FreeFormReader& reader) {
    RecordHeader header;
    for (auto [field, digits] :
         {std::pair{&header.count, kCountDigits}, std::pair{&header.address, kAddressDigits},
          std::pair{&header.type, kTypeDigits}}) {
        const std::optional<unsigned> value = reader.readHex(digits);
        if (!value) return std::nullopt;
        *field = *value;
    }
    return header;
}

bool holdsNoImageData(unsigned type) {
    return type == kExtendedSegmentAddressType || type == kExtendedLinearAddressType ||
           type == kStartSegmentAddressType || type == kStartLinearAddressType;
}

// After a record's data: the checksum is read only to step over it (a wrong or missing one is
// not an error); digits left on the line mean the count was not a byte count (INHX16 counts
// words).
RecordStop endOfRecord(FreeFormReader& reader) {
    reader.readHex(kByteDigits);
    if (reader.digitFollowsOnLine()) return LoadStatus::MalformedRecord;
    return std::nullopt;
}

// The address records hold no data for the image. An extended address other than 0 moves the
// records after it beyond 64 KB, where this image cannot follow them.
RecordStop skipAddressRecord(FreeFormReader& reader, const RecordHeader& header) {
    bool valueIsZero = true;
    for (unsigned i = 0; i < header.count; ++i) {
        const std::optional<unsigned> byte = reader.readHex(kByteDigits);
        if (!byte) return LoadStatus::MalformedRecord;
        valueIsZero = valueIsZero && *byte == 0;
    }
    if (const RecordStop stop = endOfRecord(reader)) return stop;
    const bool extended =
        header.type == kExtendedSegmentAddressType || header.type == kExtendedLinearAddressType;
    if (extended && !valueIsZero) return LoadStatus::AddressAbove64K;
    return std::nullopt;
}

RecordStop storeDataRecord(FreeFormReader& reader, const RecordHeader& header,
                           std::vector<std::uint8_t>& image, LoadResult& result,
                           const ShowAddress& showAddress) {
    unsigned at = header.address;
    for (unsigned i = 0; i < header.count; ++i, ++at) {
        showAddress(static_cast<std::uint16_t>(at));
        if (at > kHighestAddress) return LoadStatus::AddressTooHigh;
        const std::optional<unsigned> byte = reader.readHex(kByteDigits);
        if (!byte) return LoadStatus::MalformedRecord;
        image[at] = static_cast<std::uint8_t>(*byte);
        result.min = std::min<std::uint16_t>(result.min, static_cast<std::uint16_t>(at));
        result.max = std::max<std::uint16_t>(result.max, static_cast<std::uint16_t>(at));
    }
    return endOfRecord(reader);
}

// The records up to the end record; the reader may stop it with LineTooLongError.
LoadResult loadFrom(FreeFormReader& reader, std::vector<std::uint8_t>& image,
                    const ShowAddress& showAddress) {
    LoadResult result;
    while (reader.skipToRecordMark()) {
        const std::optional<RecordHeader> header = readHeader(reader);
        RecordStop stop;
        if (!header) {
            stop = LoadStatus::MalformedRecord;
        } else if (header->type == kEndOfFileType) {
            break;
        } else if (holdsNoImageData(header->type)) {
            stop = skipAddressRecord(reader, *header);
        } else {
            stop = storeDataRecord(reader, *header, image, result, showAddress);
        }
        if (!stop) continue;
        result.status = *stop;
        // The line of the record that stopped the reading; the message of a byte above the
        // image names none.
        if (*stop != LoadStatus::AddressTooHigh) result.line = reader.recordLine();
        return result;
    }
    // Text without a single record mark is not a HEX file, and writing its "records" would
    // replace it by an empty one.
    if (!reader.sawRecordMark()) result.status = LoadStatus::NoRecord;
    return result;
}

}  // namespace

LoadResult loadRecords(CharSource& input, std::vector<std::uint8_t>& image,
                       const ShowAddress& showAddress) {
    std::fill(image.begin(), image.end(), kBlankByte);
    FreeFormReader reader(input);
    try {
        return loadFrom(reader, image, showAddress);
    } catch (const LineTooLongError& tooLong) {
        LoadResult result;
        result.status = LoadStatus::LineTooLong;
        result.line = tooLong.line;
        return result;
    }
}

LoadResult loadRecords(std::string_view text, std::vector<std::uint8_t>& image,
                       const ShowAddress& showAddress) {
    TextSource source(text);
    return loadRecords(source, image, showAddress);
}

namespace {

void appendHex(std::string& out, unsigned value, unsigned digits) {
    for (unsigned shift = digits * 4; shift > 0; shift -= 4) {
        out += kHexDigits[(value >> (shift - 4)) & 0xF];
    }
}

}  // namespace

std::string formatRecord(std::uint16_t address, const std::uint8_t* data, std::size_t count) {
    std::string record(1, kRecordMark);
    appendHex(record, static_cast<unsigned>(count), kCountDigits);
    appendHex(record, address, kAddressDigits);
    record += kDataType;
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
    for (std::size_t i = 0; i < count; ++i) {
        appendHex(record, data[i], kByteDigits);
        sum += data[i];
    }
    appendHex(record, (0x100 - (sum & 0xFF)) & 0xFF, kByteDigits);
    return record;
}

std::string writeRecords(const std::vector<std::uint8_t>& image, std::uint16_t min,
                         std::uint16_t max, const ShowAddress& showAddress) {
    std::string out;
    // Wide arithmetic: with nothing loaded min is 0xFFFF, and min + 16 must not wrap.
    unsigned a = min;
    auto emit = [&](unsigned count) {
        for (unsigned i = 0; i < count; ++i) showAddress(static_cast<std::uint16_t>(a + i));
        out += formatRecord(static_cast<std::uint16_t>(a), image.data() + a, count);
        out += kLineEnd;
    };
    while (a + kBytesPerRecord < max) {
        emit(kBytesPerRecord);
        a += kBytesPerRecord;
    }
    // What is left is 1 to 17 bytes: a full record is written only while a further byte follows.
    if (a <= max) emit(max - a + 1);
    out += kEndRecord;
    return out;
}

}  // namespace reorder

#include "hex_text.h"

#include <cstdio>

namespace tools_test {

namespace {

int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hexRecord(unsigned address, const std::vector<std::uint8_t>& data, unsigned type) {
    char field[16];
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                  type);
    std::string text = field;
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t byte : data) {
        std::snprintf(field, sizeof field, "%02X", byte);
        text += field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X", (256 - sum % 256) % 256);
    return text + field;
}

std::uint8_t patternByte(unsigned address) {
    return static_cast<std::uint8_t>((address * 7 + 3) ^ (address >> 8));
}

std::vector<std::uint8_t> patternBytes(unsigned first, unsigned count) {
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < count; ++i) bytes.push_back(patternByte(first + i));
    return bytes;
}

std::vector<DecodedRecord> decodeStrict(const std::string& file, std::string& problem) {
    std::vector<DecodedRecord> records;
    std::size_t pos = 0;
    for (unsigned number = 1;; ++number) {
        std::size_t end = file.find("\r\n", pos);
        std::string line =
            file.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line == kEndRecord) {
            if (end != std::string::npos) problem = "text after the end record";
            break;
        }
        if (end == std::string::npos) {
            problem = "no end record at the end";
            break;
        }
        pos = end + 2;
        std::vector<unsigned> bytes;
        bool digitsOk = line.size() >= 11 && line.size() % 2 == 1 && line[0] == ':';
        for (std::size_t i = 1; digitsOk && i + 1 < line.size(); i += 2) {
            int high = upperHexValue(line[i]);
            int low = upperHexValue(line[i + 1]);
            digitsOk = high >= 0 && low >= 0;
            bytes.push_back(static_cast<unsigned>(high * 16 + low));
        }
        unsigned sum = 0;
        for (unsigned byte : bytes) sum += byte;
        if (!digitsOk || bytes.size() != bytes[0] + 5u || bytes[3] != kDataType || sum % 256 != 0) {
            problem = "bad record " + std::to_string(number) + ": " + line;
            break;
        }
        DecodedRecord record{bytes[1] * 256 + bytes[2], {}};
        for (std::size_t i = 4; i + 1 < bytes.size(); ++i) {
            record.data.push_back(static_cast<std::uint8_t>(bytes[i]));
        }
        records.push_back(record);
    }
    if (!problem.empty()) records.clear();
    return records;
}

}  // namespace tools_test

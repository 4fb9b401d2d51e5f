#include "operations/id_words.h"

#include "image/hex_text.h"

namespace tolmak {

namespace {

constexpr int kWideId = 8;
constexpr std::uint16_t kIdDigitsMask = 0x7F;
constexpr const char* kZeros = "000000000";

}  // namespace

std::string checksumIdText(std::uint32_t checksum, int length) {
    const std::string digits = FormatHex(static_cast<int>(checksum & 0xFFFF), 4);
    if (length != kWideId) return digits;
    std::string text;
    for (char d : digits) text += std::string("0") + d;
    return text;
}

std::string idFieldText(int idType, const IdWordArray& ids, int length, std::uint32_t checksum) {
    if (idType != kIdTypeCounter && idType != kIdTypeIndividual)
        return checksumIdText(checksum, length);
    std::string text;
    for (std::uint16_t word : ids) text += FormatHex(word & kIdDigitsMask, length / kIdWordCount);
    return text;
}

void applyIdText(const std::string& typed, int idType, int length, std::uint32_t checksum,
                 IdWordArray& ids) {
    std::string text = kZeros + typed;
    text = text.substr(text.size() - static_cast<std::size_t>(length));
    if (idType == kIdTypeChecksum && length == kWideId) text = checksumIdText(checksum, length);
    const int perWord = length / kIdWordCount;
    for (int k = 0; k < kIdWordCount; ++k) {
        int value = 0;
        bool digits = true;
        for (int d = 0; d < perWord; ++d) {
            const int v = HexDigitValue(static_cast<unsigned char>(text[k * perWord + d]));
            if (v == kNotHexDigit) digits = false;
            value = value * 16 + v;
        }
        if (digits)
            ids[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(value & kIdDigitsMask);
    }
}

}  // namespace tolmak

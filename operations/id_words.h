#pragma once
// The rules of the ID settings: the text the ID field starts with, and how an accepted text and
// ID type become the four ID words. The ID text holds one hexadecimal digit per ID word on the
// 12-bit families (4 characters) and two on the 14-bit ones (8 characters).
#include <array>
#include <cstdint>
#include <string>

#include "image/memory_image.h"

namespace tolmak {

inline constexpr int kIdTypeChecksum = 1;
inline constexpr int kIdTypeCounter = 2;
inline constexpr int kIdTypeIndividual = 3;

using IdWordArray = std::array<std::uint16_t, kIdWordCount>;

// The last four hexadecimal digits of the checksum; with 8 characters each preceded by "0".
std::string checksumIdText(std::uint32_t checksum, int length);
// The field's first text: the ID words for the counter and typed IDs, else the checksum.
std::string idFieldText(int idType, const IdWordArray& ids, int length, std::uint32_t checksum);
// Stores an accepted text into the ID words, read from the right and padded with zeros on the
// left; with the checksum type and 8 characters the checksum digits are stored instead. A
// character that is not a hexadecimal digit leaves its ID word as it was.
void applyIdText(const std::string& text, int idType, int length, std::uint32_t checksum,
                 IdWordArray& ids);

}  // namespace tolmak

// Writes the benchmark input: a full 32 KB image as sixteen-byte Intel HEX records in a random
// (but fixed) order, CR LF line ends, the end record last.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kImageSize = 0x8000;
constexpr unsigned kRecordBytes = 16;
constexpr unsigned kSeed = 7129;

std::string record(unsigned address, std::mt19937& random) {
    char text[64];
    int n = std::snprintf(text, sizeof text, ":%02X%04X00", kRecordBytes, address);
    unsigned sum = kRecordBytes + (address >> 8) + (address & 0xFF);
    for (unsigned i = 0; i < kRecordBytes; ++i) {
        unsigned byte = random() & 0xFF;
        sum += byte;
        n += std::snprintf(text + n, sizeof text - n, "%02X", byte);
    }
    std::snprintf(text + n, sizeof text - n, "%02X\r\n", (256 - sum % 256) % 256);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_shuffled_hex output\n");
        return 1;
    }
    std::mt19937 random(kSeed);
    std::vector<std::string> records;
    for (unsigned a = 0; a < kImageSize; a += kRecordBytes) records.push_back(record(a, random));
    std::shuffle(records.begin(), records.end(), random);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    for (const std::string& line : records) std::fputs(line.c_str(), out);
    std::fputs(":00000001FF\r\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}

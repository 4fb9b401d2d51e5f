// The record text of the re-ordering utility, checked against records written by other tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hex_records.h"

namespace {

struct KnownRecord {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
    std::string text;
};

TEST(ReorderRecordFormat, MatchesRecordsOfOtherWriters) {
    const std::vector<KnownRecord> known = {
        {0x0000, {0x85, 0x30, 0x8A, 0x00, 0xFF, 0x3F, 0xFF, 0x3F}, ":0800000085308A00FF3FFF3F3D"},
        {0x400E, {0xF9, 0x3F}, ":02400E00F93F78"},
        {0x4200, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, ":08420000FF00FF00FF00FF00BA"},
        // A sum that is a multiple of 256 has the checksum 00, not 100.
        {0x0100, {0xFE}, ":01010000FE00"},
    };
    for (const KnownRecord& record : known) {
        EXPECT_EQ(reorder::formatRecord(record.address, record.data.data(), record.data.size()),
                  record.text);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "catalogue/device_descriptor.h"
#include "hex_test_support.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

// Programs of our own, assembled with gpasm in both layouts; the words are the instruction
// encodings of the data sheets, written beside each line of the sources.
struct AssembledProgram {
    const char* name;
    const char* device;
    std::map<int, std::uint16_t> words;
    std::uint16_t config;
    std::optional<std::array<std::uint16_t, 4>> ids;
    std::map<int, std::uint16_t> eeprom;
    bool lastLocationWarning;
    std::optional<std::uint16_t> config2 = std::nullopt;  // the second word, on a two-word part
};

const AssembledProgram kPrograms[] = {
    {"eeprom84",
     "PIC16F84",
     {{0, 0x1683}, {1, 0x0186}, {2, 0x1283}, {3, 0x0A86}, {4, 0x2803}},
     0x3FF1,
     std::array<std::uint16_t, 4>{0x1, 0xA, 0x2, 0xB},
     {{0, 0x12}, {1, 0x34}, {2, 0x56}, {3, 0xFF}, {4, 0x00}},
     false},
    {"eprom74",
     "PIC16C74",
     {{0, 0x3008}, {1, 0x008A}, {2, 0x2800}, {0x800, 0x0000}, {0x801, 0x3442}, {0xFFF, 0x0063}},
     0x3FF2,
     std::nullopt,
     {},
     false},
    {"otp508",
     "PIC12C508",
     {{0, 0x025}, {1, 0xC3E}, {2, 0x006}, {3, 0xA03}, {0x1FF, 0xC70}},
     0xFEA,
     std::array<std::uint16_t, 4>{1, 2, 3, 4},
     {},
     true},
    // Nothing at word 0: a record that does not carry program words and is read as one shows.
    {"isr84",
     "PIC16F84",
     {{4, 0x108B}, {5, 0x0A85}, {6, 0x0009}, {0x10, 0x0103}, {0x11, 0x0008}},
     0x3FF9,
     std::array<std::uint16_t, 4>{0x0, 0xC, 0x0, 0xD},
     {{0, 0xA5}, {1, 0x5A}},
     false},
    {"flash88",
     "PIC16F88",
     {{0, 0x1683}, {1, 0x0186}, {2, 0x1283}, {3, 0x0A86}, {4, 0x2803}, {0xFFF, 0x2800}},
     0x3F30,
     std::array<std::uint16_t, 4>{0x8, 0x8, 0xC, 0x2},
     {{0, 0x88}, {1, 0x16}},
     false,
     0x3FFC},
};

void PrintTo(const AssembledProgram& program, std::ostream* out) {
    *out << program.name;
}

// The layouts gpasm writes, by the suffix of the assembled file. INHX32 is INHX8M with an
// extended-address record in front, so it loads with the byte layout.
struct Layout {
    int suffix;
    int hextype;
};

const Layout kLayouts[] = {{8, kHextypeInhx8m}, {16, kHextypeInhx16}, {32, kHextypeInhx8m}};

class AssembledFileTest : public ::testing::TestWithParam<std::tuple<AssembledProgram, Layout>> {
  protected:
    test::ProgramFolder folder;
};

TEST_P(AssembledFileTest, LoadsWithItsWordsConfigurationIdsAndEeprom) {
    const auto& [program, layout] = GetParam();
    ASSERT_TRUE(test::useDevice(program.device));
    if (program.config2) test::giveSecondConfigWord();
    gSettings.Hextype = static_cast<std::int16_t>(layout.hextype);
    const std::array<std::uint16_t, 4> earlierIds{0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F};
    gImage.IdWords = earlierIds;
    gImage.IdWordsLoaded = gImage.DataPresent = false;
    const std::string file =
        std::string(program.name) + "_" + std::to_string(layout.suffix) + ".hex";
    openProgramFileNamed(test::fixturePath(file).string(), 1);

    for (int w = 0; w < gDevice.ProgramSize; ++w) {
        const auto it = program.words.find(w);
        const std::uint16_t expected = it == program.words.end() ? gImage.BlankValue : it->second;
        ASSERT_EQ(gImage.ProgramMemory[w], expected) << file << " word " << w;
    }
    EXPECT_EQ(gImage.ConfigWord, program.config) << file;
    EXPECT_EQ(gImage.ConfigWord2, program.config2.value_or(gImage.BlankValue)) << file;
    EXPECT_EQ(gImage.IdWords, program.ids.value_or(earlierIds)) << file;
    EXPECT_EQ(gImage.IdWordsLoaded, program.ids.has_value()) << file;
    for (int a = 0; a < kDataMemoryBytes; ++a) {
        const auto it = program.eeprom.find(a);
        ASSERT_EQ(gImage.DataMemory[a], it == program.eeprom.end() ? 0xFF : it->second)
            << file << a;
    }
    EXPECT_EQ(gImage.DataPresent, !program.eeprom.empty()) << file;
    ASSERT_EQ(shownMessages().size(), program.lastLocationWarning ? 1u : 0u) << file;
    if (program.lastLocationWarning) {
        EXPECT_EQ(shownMessages()[0].line1, "Last Program Location is not blank.");
    }
}

INSTANTIATE_TEST_SUITE_P(GpasmPrograms, AssembledFileTest,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param).suffix);
                         });

}  // namespace
}  // namespace tolmak

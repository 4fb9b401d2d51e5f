#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "catalogue/device_descriptor.h"
#include "hex_test_support.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

constexpr int kSeeds = 20;
constexpr const char* kTwoWordDevice = "PIC16F88";

// A device of each kind and both layouts: what is written is read back the same.
class HexRoundTripTest : public ::testing::TestWithParam<std::tuple<const char*, int>> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::useDevice(std::get<0>(GetParam())));
        if (std::string(std::get<0>(GetParam())) == kTwoWordDevice) test::giveSecondConfigWord();
        gSettings.Hextype = static_cast<std::int16_t>(std::get<1>(GetParam()));
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        return text;
    }

    // Everything a file carries is overwritten, so that only the read can bring it back.
    static void scramble() {
        FillBlank();
        gImage.IdWords = {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A};
        gImage.ConfigWord = 0x5A5A;
        gImage.ConfigWord2 = 0x5A5A;
    }

    // A part with one configuration word expects its second word as it was before the read.
    static void expectSame(const MemoryImage& written, bool programWords, const std::string& what,
                           std::uint16_t secondWordBefore = 0x5A5A) {
        for (int w = 0; programWords && w < gDevice.ProgramSize; ++w) {
            ASSERT_EQ(gImage.ProgramMemory[w], written.ProgramMemory[w]) << what << " word " << w;
        }
        for (int a = 0; a < gDevice.DataSize; ++a) {
            ASSERT_EQ(gImage.DataMemory[a], written.DataMemory[a]) << what << " data " << a;
        }
        EXPECT_EQ(gImage.IdWords, written.IdWords) << what;
        EXPECT_EQ(gImage.ConfigWord, written.ConfigWord) << what;
        // Only a part with a second configuration word carries it in its files.
        EXPECT_EQ(gImage.ConfigWord2,
                  gDevice.FuseSet2 != 0 ? written.ConfigWord2 : secondWordBefore)
            << what;
        EXPECT_TRUE(shownMessages().empty()) << what << ": " << shownMessages().front().line2;
    }

    test::ProgramFolder folder;
};

TEST_P(HexRoundTripTest, RandomProgramImagesComeBackUnchanged) {
    for (int seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        test::fillRandomImage(rng, false);
        const MemoryImage written = gImage;
        const std::string text = joined(hexFileLines(gImage, gDevice, gSettings.Hextype, false));
        scramble();
        ASSERT_EQ(test::readRecords(text, false), HexReadOutcome::Loaded) << "seed " << seed;
        expectSame(written, true, "seed " + std::to_string(seed));
    }
}

TEST_P(HexRoundTripTest, RandomDataImagesComeBackUnchanged) {
    for (int seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        test::fillRandomImage(rng, true);
        const MemoryImage written = gImage;
        const std::string text = joined(hexFileLines(gImage, gDevice, gSettings.Hextype, true));
        scramble();
        ASSERT_EQ(test::readRecords(text, true), HexReadOutcome::Loaded) << "seed " << seed;
        expectSame(written, false, "seed " + std::to_string(seed));
    }
}

// The reload selects the file's device from the test catalogue, which cannot give a part its
// second word; the two-word part is reloaded beside its second word (SecondWordFile).
class HexReloadTest : public HexRoundTripTest {};

TEST_P(HexReloadTest, ASavedProgramFileReloadsItsDeviceAndImage) {
    const std::string device = std::get<0>(GetParam());
    std::mt19937 rng(99);
    test::fillRandomImage(rng, false);
    const MemoryImage written = gImage;
    saveProgramFileAs(folder.file("saved.hex"));
    ASSERT_TRUE(test::useDevice("PIC16F628"));
    scramble();
    openProgramFileNamed(folder.file("saved.hex"), 1);
    EXPECT_EQ(gDevice.Name, device);
    // The change of device made the second word blank.
    expectSame(written, true, device, gImage.BlankValue);
}

const auto kLayouts = ::testing::Values(kHextypeInhx8m, kHextypeInhx16);

std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(DevicesAndLayouts, HexRoundTripTest,
                         ::testing::Combine(::testing::Values("PIC16C84", "PIC16C74", "PIC16C57",
                                                              "PIC12C508", "PIC16F877A",
                                                              "PIC12F683", kTwoWordDevice),
                                            kLayouts),
                         caseName);
INSTANTIATE_TEST_SUITE_P(DevicesAndLayouts, HexReloadTest,
                         ::testing::Combine(::testing::Values("PIC16C84", "PIC16C74", "PIC16C57",
                                                              "PIC12C508", "PIC16F877A",
                                                              "PIC12F683"),
                                            kLayouts),
                         caseName);

}  // namespace
}  // namespace tolmak

// The second configuration word at 2008h: written by the parts that have one, right after the
// first and before the EEPROM data, in both layouts and both kinds of file, and read back; every
// other part writes nothing there; a fresh image and a device selection make it blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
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

using test::record;

constexpr std::uint16_t kConfig1 = 0x3F30;
constexpr std::uint16_t kConfig2 = 0x3FFC;
constexpr std::uint16_t kScrambled = 0x5A5A;

// The record of one word at a word address, as each layout writes it.
std::string oneWordRecord(int hextype, int wordAddress, std::uint16_t word) {
    if (hextype == kHextypeInhx8m) return record(wordAddress * 2, 0x00, {word & 0xFF, word >> 8});
    return record(1, wordAddress, 0x00, {word >> 8, word & 0xFF});
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

struct FileCase {
    int hextype;
    bool isDataFile;
};

class SecondWordFile : public ::testing::TestWithParam<FileCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::useDevice("PIC16F88"));
        test::giveSecondConfigWord();
        gSettings.Hextype = static_cast<std::int16_t>(GetParam().hextype);
        gImage.ProgramMemory[0] = 0x2800;
        gImage.DataMemory[0] = 0x42;
        gImage.IdWords = {1, 2, 3, 4};
        gImage.ConfigWord = kConfig1;
        gImage.ConfigWord2 = kConfig2;
        shownMessages().clear();
    }
    test::ProgramFolder folder;
};

TEST_P(SecondWordFile, FollowsTheFirstWordAndReadsBack) {
    const FileCase& c = GetParam();
    const auto lines = hexFileLines(gImage, gDevice, c.hextype, c.isDataFile);
    const auto first =
        std::find(lines.begin(), lines.end(), oneWordRecord(c.hextype, 0x2007, kConfig1));
    ASSERT_NE(first, lines.end());
    ASSERT_NE(first + 1, lines.end());
    EXPECT_EQ(*(first + 1), oneWordRecord(c.hextype, 0x2008, kConfig2));
    // Then the EEPROM records of a program file (at 2100h), or the end of a data file.
    const std::string next = c.isDataFile                  ? ":00000001FF"
                             : c.hextype == kHextypeInhx8m ? ":08420000"
                                                           : ":04210000";
    ASSERT_NE(first + 2, lines.end());
    EXPECT_EQ((first + 2)->substr(0, next.size()), next);

    const MemoryImage written = gImage;
    FillBlank();
    gImage.ConfigWord = gImage.ConfigWord2 = kScrambled;
    const std::string text = joined(lines);
    ASSERT_EQ(test::readRecords(text, c.isDataFile), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ConfigWord, kConfig1);
    EXPECT_EQ(gImage.ConfigWord2, kConfig2);
    EXPECT_EQ(gImage.DataMemory[0], 0x42);
    if (!c.isDataFile) {
        EXPECT_EQ(gImage.ProgramMemory, written.ProgramMemory);
    }
    EXPECT_TRUE(shownMessages().empty());
}

// Saved and opened again: a data file as it is, a program file after another device was made
// current, whose device line brings the two-word part back before its records are placed.
TEST_P(SecondWordFile, ASavedFileBringsBothWordsBack) {
    if (GetParam().isDataFile) {
        saveDataFileAs(folder.file("two.eep"));
        gImage.ConfigWord = gImage.ConfigWord2 = kScrambled;
        openDataFileNamed(folder.file("two.eep"), 1);
        EXPECT_EQ(gImage.ConfigWord, kConfig1);
        EXPECT_EQ(gImage.ConfigWord2, kConfig2);
        EXPECT_EQ(gImage.DataMemory[0], 0x42);
        return;
    }
    saveProgramFileAs(folder.file("two.hex"));
    ASSERT_TRUE(test::useDevice("PIC16C84"));
    gImage.ConfigWord = gImage.ConfigWord2 = kScrambled;
    const HexLoad load = LoadProgramFile(folder.file("two.hex"), 1, [](const std::string& name) {
        test::useDevice(name);
        test::giveSecondConfigWord();
    });
    EXPECT_EQ(load.outcome, HexReadOutcome::Loaded);
    EXPECT_EQ(gDevice.Name, "PIC16F88");
    EXPECT_EQ(gImage.ConfigWord, kConfig1);
    EXPECT_EQ(gImage.ConfigWord2, kConfig2);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x2800);
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndKinds, SecondWordFile,
    ::testing::Values(FileCase{kHextypeInhx8m, false}, FileCase{kHextypeInhx8m, true},
                      FileCase{kHextypeInhx16, false}, FileCase{kHextypeInhx16, true}),
    [](const auto& info) {
        return std::to_string(info.param.hextype) + (info.param.isDataFile ? "_data" : "_program");
    });

class SecondWordTest : public ::testing::Test {
  protected:
    test::ProgramFolder folder;
};

// A part with one configuration word writes nothing at 2008h, whatever the image holds there:
// the old parts, the flash parts, and the PIC12F683 whose 2008h holds its own calibration.
TEST_F(SecondWordTest, PartsWithOneWordWriteNothingAtTheSecondWordsAddress) {
    for (const char* device : {"PIC16F84", "PIC16C74", "PIC12F675", "PIC16F877A", "PIC12F683"}) {
        ASSERT_TRUE(test::useDevice(device));
        gImage.ConfigWord2 = kConfig2;
        for (int hextype : {kHextypeInhx8m, kHextypeInhx16}) {
            for (bool isDataFile : {false, true}) {
                const auto lines = hexFileLines(gImage, gDevice, hextype, isDataFile);
                const std::string address = hextype == kHextypeInhx8m ? "4010" : "2008";
                EXPECT_TRUE(
                    std::none_of(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.substr(3, 4) == address; }))
                    << device << " " << hextype << " " << isDataFile;
            }
        }
    }
}

// Other tools write both words in one record of two words at 2007h.
TEST_F(SecondWordTest, OneRecordOfBothWordsFillsWhatThePartHas) {
    const struct {
        const char* device;
        bool twoWords;
        std::uint16_t second;
    } cases[] = {{"PIC16F88", true, kConfig2}, {"PIC12F683", false, kScrambled}};
    for (const auto& c : cases) {
        ASSERT_TRUE(test::useDevice(c.device));
        if (c.twoWords) test::giveSecondConfigWord();
        gImage.ConfigWord = gImage.ConfigWord2 = kScrambled;
        for (int hextype : {kHextypeInhx8m, kHextypeInhx16}) {
            gSettings.Hextype = static_cast<std::int16_t>(hextype);
            const std::string both = hextype == kHextypeInhx8m
                                         ? record(0x400E, 0x00, {0x30, 0x3F, 0xFC, 0x3F})
                                         : record(2, 0x2007, 0x00, {0x3F, 0x30, 0x3F, 0xFC});
            const std::string text = both + "\r\n:00000001FF\r\n";
            EXPECT_EQ(test::readRecords(text, false), HexReadOutcome::Loaded) << c.device;
            EXPECT_EQ(gImage.ConfigWord, kConfig1) << c.device << " " << hextype;
            EXPECT_EQ(gImage.ConfigWord2, c.second) << c.device << " " << hextype;
        }
    }
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(SecondWordTest, AFreshImageAndADeviceSelectionMakeTheSecondWordBlank) {
    ASSERT_TRUE(test::useDevice("PIC16F88"));
    gImage.ConfigWord = kConfig1;
    gImage.ConfigWord2 = kConfig2;
    ClearBuffer();
    EXPECT_EQ(gImage.ConfigWord, kConfig1) << "the first word is remembered by the settings";
    EXPECT_EQ(gImage.ConfigWord2, 0x3FFF);

    // The same device again: the image stays, the configuration words go blank.
    gImage.ConfigWord2 = kConfig2;
    gImage.ProgramMemory[0] = 0x2800;
    SelectDevice(kSelectByName);
    EXPECT_EQ(gDevice.Name, "PIC16F88");
    EXPECT_EQ(gImage.ProgramMemory[0], 0x2800);
    EXPECT_EQ(gImage.ConfigWord2, 0x3FFF);
}

}  // namespace
}  // namespace tolmak

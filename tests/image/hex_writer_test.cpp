#include "image/hex_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fullscreen/view_state.h"
#include "hex_test_support.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;
using test::record;

class HexWriterTest : public ::testing::Test {
  protected:
    std::vector<std::string> lines(bool isDataFile = false) const {
        return hexFileLines(gImage, gDevice, gSettings.Hextype, isDataFile);
    }

    // The image of the worked example: two program words, everything else blank.
    void exampleImage() {
        ASSERT_EQ(gDevice.Name, "PIC16C84");
        ClearBuffer();
        gImage.ProgramMemory[0] = 0x3085;
        gImage.ProgramMemory[1] = 0x008A;
        gImage.IdWords = {0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
        gImage.ConfigWord = 0x3FF9;
    }

    test::ProgramFolder folder;
};

TEST_F(HexWriterTest, TheWorkedExampleComesOutByteForByte) {
    exampleImage();
    std::string expected =
        ":0800000085308A00FF3FFF3F3D\r\n"
        ":08400000FF3FFF3FFF3FFF3FC0\r\n"
        ":02400E00F93F78\r\n"
        ":08420000FF00FF00FF00FF00BA\r\n";
    for (int address = 0x4208; address <= 0x4278; address += 8) {
        expected += record(address, 0x00, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}) + "\r\n";
    }
    expected += ":00000001FF\r\n;PIC16C84\r\n";

    const std::string name = folder.file("example.hex");
    std::vector<BoxText> messages;
    EXPECT_TRUE(WriteHexFile(name, false, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(test::readBytes(name), expected);
}

TEST_F(HexWriterTest, Inhx16WritesWordCountsWordAddressesAndHighBytesFirst) {
    exampleImage();
    gImage.ProgramMemory[5] = 0x1234;
    gSettings.Hextype = kHextypeInhx16;
    const auto written = lines();
    ASSERT_GE(written.size(), 5u);
    EXPECT_EQ(written[0], ":040000003085008A3FFF3FFF41");
    EXPECT_EQ(written[1],
              record(4, 0x0004, 0x00, {0x3F, 0xFF, 0x12, 0x34, 0x3F, 0xFF, 0x3F, 0xFF}));
    EXPECT_EQ(written[2],
              record(4, 0x2000, 0x00, {0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF}));
    EXPECT_EQ(written[3], record(1, 0x2007, 0x00, {0x3F, 0xF9}));
    EXPECT_EQ(written[4],
              record(4, 0x2100, 0x00, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}));

    // Any other setting writes the layout the reader takes it for.
    for (int hextype : {7, 0, 32}) {
        gSettings.Hextype = static_cast<std::int16_t>(hextype);
        EXPECT_EQ(lines(), written) << "Hextype " << hextype;
    }
}

TEST_F(HexWriterTest, ABlankImageStillCarriesIdConfigurationEepromEndAndDevice) {
    ClearBuffer();
    gImage.IdWords = {1, 2, 3, 4};
    const auto program = lines();
    ASSERT_EQ(program.size(), 2u + 16u + 2u);
    EXPECT_EQ(program[0], record(0x4000, 0x00, {1, 0, 2, 0, 3, 0, 4, 0}));
    EXPECT_EQ(program[1].substr(0, 9), ":02400E00");
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(program[2 + k].substr(3, 4), FormatHex(0x4200 + 8 * k, 4));
    EXPECT_EQ(program[18], ":00000001FF");
    EXPECT_EQ(program[19], ";PIC16C84");

    const auto data = lines(true);
    ASSERT_EQ(data.size(), 3u) << "blank data, the ID and configuration records and the end";
    EXPECT_EQ(data[0], program[0]);
    EXPECT_EQ(data[1], program[1]);
    EXPECT_EQ(data[2], ":00000001FF");

    gImage.DataMemory[9] = 0x42;
    gImage.DataMemory[64] = 0x42;  // beyond the device's 64 bytes
    const auto someData = lines(true);
    ASSERT_EQ(someData.size(), 4u);
    EXPECT_EQ(someData[0], record(0x0010, 0x00, {0xFF, 0, 0x42, 0, 0xFF, 0, 0xFF, 0}));
}

TEST_F(HexWriterTest, AProgramSizeNotAMultipleOfFourEndsWithAShorterRecord) {
    ASSERT_TRUE(test::useDevice("ODD10"));
    gImage.IdWords = {0, 0, 0, 0};
    for (int w = 0; w < 12; ++w) gImage.ProgramMemory[w] = static_cast<std::uint16_t>(0x0100 + w);
    const auto written = lines();
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[2], record(0x0010, 0x00, {0x08, 0x01, 0x09, 0x01}));
    EXPECT_EQ(written[3], record(0x4000, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HexWriterTest, TwelveBitDevicesPutIdAndConfigurationAboveProgramMemory) {
    ASSERT_TRUE(test::useDevice("PIC16C57"));
    gImage.ProgramMemory[0x7FF] = 0x0A00;
    gImage.ProgramMemory[0x7FE] = 0x3FFF;  // not blank on a 12-bit device
    gImage.IdWords = {1, 2, 3, 4};
    gImage.ConfigWord = 0x0FEA;
    const auto written = lines();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0], record(0x0FF8, 0x00, {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x3F, 0x00, 0x0A}));
    EXPECT_EQ(written[1], record(0x1000, 0x00, {1, 0, 2, 0, 3, 0, 4, 0}));
    EXPECT_EQ(written[2], record(0x1FFE, 0x00, {0xEA, 0x0F}));
    EXPECT_EQ(written[3], ":00000001FF");
    EXPECT_EQ(written[4], ";PIC16C57");
}

TEST_F(HexWriterTest, SavingReplacesTheFileWhateverTheCaseOfItsName) {
    exampleImage();
    test::writeBytes(folder.path() / "OUT.HEX", "old contents\r\n");
    saveProgramFileAs(folder.file("out.hex"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DEVICE.INI", "OUT.HEX"}));
    EXPECT_EQ(test::readBytes(folder.path() / "OUT.HEX").substr(0, 29),
              ":0800000085308A00FF3FFF3F3D\r\n");
}

TEST_F(HexWriterTest, SavingSettlesTitlesExtensionsAndRememberedNames) {
    exampleImage();
    resetBoxes();
    saveProgramFileAs(folder.file("board.h16"));
    EXPECT_EQ(gImage.ProgramTitle, folder.file("board.h16"));
    EXPECT_EQ(gSettings.ProgramExtension, "h16");
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("board"));
    EXPECT_EQ(test::viewsSentToTop("programViewTop"), 1);

    // No extension is added to a name typed without one.
    saveProgramFileAs(folder.file("plain"));
    EXPECT_TRUE(fs::exists(folder.path() / "plain"));
    EXPECT_EQ(gImage.ProgramTitle, folder.file("plain"));
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("board"));

    saveDataFileAs(folder.file("cal.eep"));
    EXPECT_EQ(gImage.DataTitle, folder.file("cal.eep"));
    EXPECT_EQ(gSettings.DataExtension, "eep");
    EXPECT_EQ(gSettings.LastUsedDataFile, folder.file("cal"));
    EXPECT_EQ(test::viewsSentToTop("dataViewTop"), 0) << "the EEPROM view stays where it is";
    EXPECT_EQ(test::readBytes(folder.path() / "cal.eep").find(";PIC"), std::string::npos);

    // Nothing chosen.
    saveProgramFileAs("." + gSettings.ProgramExtension);
    saveDataFileAs("");
    EXPECT_EQ(gImage.ProgramTitle, folder.file("plain"));
    EXPECT_FALSE(fs::exists(".h16"));
}

// A save that cannot be written tells the user which file and why; the old file, the titles and
// the remembered names stay as they were.
TEST_F(HexWriterTest, AFileThatCannotBeWrittenIsReportedAndChangesNothing) {
    exampleImage();
    fs::create_directories(folder.path() / "taken.hex");
    std::ofstream(folder.path() / "locked.hex") << "old contents";
    fs::permissions(folder.path() / "locked.hex", fs::perms::owner_read);
    // A read-only file is refused by its mode bits, which hold for root too.
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {folder.file("no/such/folder/x.hex"), "No such file or directory"},
        {folder.file("taken.hex"), "Is a directory"},
        {folder.file("locked.hex"), "Is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownMessages().clear();
        gImage.ProgramTitle = "board.hex";
        gSettings.LastUsedProgFile = "";
        gImage.DataTitle = "cal.hex";
        EXPECT_NO_THROW(saveProgramFileAs(c.name));
        EXPECT_NO_THROW(saveDataFileAs(c.name));
        ASSERT_EQ(shownMessages().size(), 2u);
        for (const ShownMessage& box : shownMessages()) {
            EXPECT_EQ(box.kind, kBoxError);
            EXPECT_EQ(box.line1, "Cannot write " + c.name);
            EXPECT_EQ(box.line2, c.reason);
        }
        EXPECT_EQ(gImage.ProgramTitle, "board.hex");
        EXPECT_EQ(gImage.DataTitle, "cal.hex");
        EXPECT_EQ(gSettings.LastUsedProgFile, "");
    }
    EXPECT_TRUE(fs::is_directory(folder.path() / "taken.hex"));
    EXPECT_EQ(test::readBytes(folder.path() / "locked.hex"), "old contents");
    fs::permissions(folder.path() / "locked.hex", fs::perms::owner_all);
}

}  // namespace
}  // namespace tolmak

#include "image/hex_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fullscreen/view_state.h"
#include "hex_test_support.h"
#include "image/memory_image.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

using test::record;

const std::string kEnd = ":00000001FF";

class HexReaderTest : public ::testing::Test {
  protected:
    HexReadOutcome read(const std::string& text, bool isDataFile = false) {
        return test::readRecords(text, isDataFile);
    }

    // The boxes shown so far that carry this line.
    std::vector<ShownMessage> boxesWith(const std::string& line) const {
        std::vector<ShownMessage> found;
        for (const auto& box : shownMessages()) {
            if (box.line1 == line || box.line2 == line || box.line3 == line) found.push_back(box);
        }
        return found;
    }

    test::ProgramFolder folder;
};

TEST_F(HexReaderTest, FieldReadersTakeUpperCaseDigitsOnlyAndSumTheBytesRead) {
    const std::string digits = "0123456789ABCDEF";
    TextCharSource good(digits);
    HexFieldReader reader(good);
    for (int value = 0; value < 16; ++value) EXPECT_EQ(reader.ReadHexDigit(), value);
    EXPECT_EQ(reader.ReadHexDigit(), kNotHexDigit) << "the end of the text is not a digit";

    for (const char* notDigit : {"a", "f", "G", ":", " ", "\r", "/", "@"}) {
        TextCharSource source(notDigit);
        EXPECT_EQ(HexFieldReader(source).ReadHexDigit(), kNotHexDigit) << notDigit;
    }

    TextCharSource bytes("3F3f");
    HexFieldReader byteReader(bytes);
    EXPECT_EQ(byteReader.ReadHexByte(), 0x3F);
    EXPECT_EQ(byteReader.RecordSum, 0x3F);
    EXPECT_EQ(byteReader.ReadHexByte(), kNotHexDigit);
    EXPECT_EQ(byteReader.RecordSum, 0x3F) << "a failed byte is not summed";

    TextCharSource address("210EZ10E");
    HexFieldReader addressReader(address);
    EXPECT_EQ(addressReader.ReadHexAddress(), 0x210E);
    EXPECT_EQ(addressReader.RecordSum, 0x21 + 0x0E);
    EXPECT_EQ(addressReader.ReadHexAddress(), kNotHexDigit);
}

TEST_F(HexReaderTest, OneRecordReadsAsTwoWordsInInhx8mAndMakesTheFileBadInInhx16) {
    const std::string file = ":0400000085308A00BD\r\n" + kEnd + "\r\n:02000000AB0053\r\n";
    gSettings.Hextype = kHextypeInhx8m;
    EXPECT_EQ(read(file), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x3085);
    EXPECT_EQ(gImage.ProgramMemory[1], 0x008A);
    EXPECT_EQ(gImage.ProgramMemory[2], 0x3FFF);
    EXPECT_TRUE(boxesWith("Bad Hex file").empty());

    // Four words are announced; the line end stands where the data digits should be.
    for (int hextype : {kHextypeInhx16, 7, 0}) {
        shownMessages().clear();
        gSettings.Hextype = static_cast<std::int16_t>(hextype);
        EXPECT_EQ(read(file), HexReadOutcome::BadFile) << "Hextype " << hextype;
        EXPECT_EQ(boxesWith("Bad Hex file").size(), 1u) << "Hextype " << hextype;
    }

    FillBlank();
    gSettings.Hextype = kHextypeInhx16;
    EXPECT_EQ(read(":040000003085008A3FFF3FFF41\r\n" + kEnd + "\r\n"), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x3085);
    EXPECT_EQ(gImage.ProgramMemory[1], 0x008A);
}

TEST_F(HexReaderTest, AnEndRecordWithDataIsStoredAndNothingAfterItIsRead) {
    const std::string file = record(0x0010, 0x01, {0x34, 0x12}) + "\r\n" +
                             record(0x0012, 0x00, {0x78, 0x56}) + "\r\n" + kEnd + "\r\n";
    EXPECT_EQ(read(file), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ProgramMemory[8], 0x1234);
    EXPECT_EQ(gImage.ProgramMemory[9], 0x3FFF) << "the record after the end record was read";
}

TEST_F(HexReaderTest, AddressRecordsCarryNoWordsAndOtherTypesAreStoredAsData) {
    // Word 0 is set beforehand so that a record wrongly taken as a word at address 0 shows.
    struct Case {
        const char* what;
        int hextype;
        std::string record;
    };
    const Case cases[] = {
        {"extended linear address 0", kHextypeInhx8m, ":020000040000FA"},
        {"extended segment address 0", kHextypeInhx8m, ":020000020000FC"},
        {"start segment address", kHextypeInhx8m, record(0x0000, 0x03, {0x12, 0x34, 0x56, 0x78})},
        {"start linear address", kHextypeInhx8m, record(0x0000, 0x05, {0x00, 0x00, 0x00, 0x10})},
        {"extended linear address 0, one word", kHextypeInhx16, record(1, 0, 0x04, {0, 0})},
    };
    for (const Case& c : cases) {
        FillBlank();
        shownMessages().clear();
        gSettings.Hextype = static_cast<std::int16_t>(c.hextype);
        gImage.ProgramMemory[0] = 0x1111;
        const std::string data = c.hextype == kHextypeInhx8m
                                     ? record(0x0002, 0x00, {0x85, 0x30})
                                     : record(1, 0x0001, 0x00, {0x30, 0x85});
        const std::string file = c.record + "\r\n" + data + "\r\n" + kEnd + "\r\n";
        EXPECT_EQ(read(file), HexReadOutcome::Loaded) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[0], 0x1111) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[1], 0x3085) << c.what;
        EXPECT_TRUE(boxesWith("Bad Hex file").empty()) << c.what;
    }

    // A type the reader does not know is data at its address, as is every type but these.
    gSettings.Hextype = kHextypeInhx8m;
    FillBlank();
    EXPECT_EQ(read(record(0x0004, 0x06, {0x8A, 0x00}) + "\r\n" + kEnd + "\r\n"),
              HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ProgramMemory[2], 0x008A);

    // A checksum is still checked on a record that carries no words.
    shownMessages().clear();
    EXPECT_EQ(read(":020000040000FB\r\n" + kEnd + "\r\n"), HexReadOutcome::BadFile);
}

TEST_F(HexReaderTest, AnExtendedAddressOtherThanZeroIsOutOfRange) {
    struct Case {
        const char* what;
        int hextype;
        std::string record;
    };
    const Case cases[] = {
        {"extended linear address 1", kHextypeInhx8m, ":020000040001F9"},
        {"extended linear address 0100", kHextypeInhx8m, record(0x0000, 0x04, {0x01, 0x00})},
        {"extended segment address 1000", kHextypeInhx8m, ":020000021000EC"},
        {"extended linear address 1, one word", kHextypeInhx16, record(1, 0, 0x04, {0, 1})},
    };
    for (const Case& c : cases) {
        FillBlank();
        shownMessages().clear();
        gSettings.Hextype = static_cast<std::int16_t>(c.hextype);
        const std::string before = c.hextype == kHextypeInhx8m
                                       ? record(0x0000, 0x00, {0x83, 0x16})
                                       : record(1, 0x0000, 0x00, {0x16, 0x83});
        const std::string after = c.hextype == kHextypeInhx8m
                                      ? record(0x0002, 0x00, {0x86, 0x01})
                                      : record(1, 0x0001, 0x00, {0x01, 0x86});
        const std::string file =
            before + "\r\n" + c.record + "\r\n" + after + "\r\n" + kEnd + "\r\n";
        EXPECT_EQ(read(file), HexReadOutcome::OutOfRange) << c.what;
        EXPECT_EQ(boxesWith("File Address Out of Range").size(), 1u) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[0], 0x1683) << c.what << ": words before it stay";
        EXPECT_EQ(gImage.ProgramMemory[1], 0x3FFF) << c.what << ": nothing after it is read";
    }
}

TEST_F(HexReaderTest, LineEndsAreCrLfOrLfAloneAndTheLastMayBeMissing) {
    const std::string first = record(0x0000, 0x00, {0xAB, 0x12});
    const std::string second = record(0x0002, 0x00, {0xCD, 0x34});
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"CR LF", first + "\r\n" + second + "\r\n" + kEnd + "\r\n"},
        {"LF", first + "\n" + second + "\n" + kEnd + "\n"},
        {"mixed", first + "\n" + second + "\r\n" + kEnd + "\n"},
        {"nothing after the end record", first + "\r\n" + second + "\r\n" + kEnd},
        {"a device line after the end record",
         first + "\n" + second + "\n" + kEnd + "\n;PIC16C84\n"},
    };
    for (const Case& c : cases) {
        FillBlank();
        shownMessages().clear();
        EXPECT_EQ(read(c.text), HexReadOutcome::Loaded) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[0], 0x12AB) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[1], 0x34CD) << c.what;
        EXPECT_TRUE(boxesWith("Bad Hex file").empty()) << c.what;
    }
}

TEST_F(HexReaderTest, ABadFileStopsTheReadWithTheWordsBeforeItInTheImageItWasGiven) {
    const std::string good = record(0x0000, 0x00, {0xAB, 0x12});
    const std::string later = record(0x0002, 0x00, {0xCD, 0x34});
    struct Case {
        const char* what;
        std::string rest;
    };
    const Case cases[] = {
        {"lower-case digits", "\r\n:02000200cd34fb\r\n" + kEnd + "\r\n"},
        {"bad checksum", "\r\n:02000200CD34FC\r\n" + kEnd + "\r\n"},
        // The checksum is the whole low byte of the sum: a record off in bit 7 alone is bad.
        {"checksum off in its top bit", "\r\n:02000200CD347B\r\n" + kEnd + "\r\n"},
        {"data byte off in its top bit", "\r\n:020002004D34FB\r\n" + kEnd + "\r\n"},
        {"blank line", "\r\n\r\n" + later + "\r\n" + kEnd + "\r\n"},
        {"blank line between LF records", "\n\n" + later + "\n" + kEnd + "\n"},
        {"leading blank", "\r\n " + later + "\r\n" + kEnd + "\r\n"},
        {"comment line", "\r\n;words\r\n" + later + "\r\n" + kEnd + "\r\n"},
        {"CR alone", "\r" + later + "\r" + kEnd + "\r"},
        {"no end record", "\r\n" + later + "\r\n"},
        {"cut inside a record", "\r\n:0200020"},
        {"non-digit in the data", "\r\n:02000200CD3G00\r\n" + kEnd + "\r\n"},
    };
    for (const Case& c : cases) {
        FillBlank();
        shownMessages().clear();
        gSettings.LastUsedProgFile = "BOARD";
        gImage.ProgramTitle = "board.hex";
        gImage.DataTitle = "board.eep";
        gImage.DataPresent = true;
        EXPECT_EQ(read(good + c.rest), HexReadOutcome::BadFile) << c.what;
        EXPECT_EQ(gImage.ProgramMemory[0], 0x12AB) << c.what << ": the stored word was rolled back";
        const auto boxes = boxesWith("Bad Hex file");
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].kind, kBoxError);
        EXPECT_EQ(boxes[0].mode, kModeEscOnly) << c.what << ": the box waits for Esc";
        EXPECT_EQ(boxes[0].line1, "");
        EXPECT_EQ(boxes[0].line3, "");
        EXPECT_TRUE(boxesWith("Configuration word is not").empty()) << c.what;
        // Titles and names are the loads' to keep or change.
        EXPECT_EQ(gImage.ProgramTitle, "board.hex") << c.what;
        EXPECT_EQ(gImage.DataTitle, "board.eep") << c.what;
        EXPECT_EQ(gSettings.LastUsedProgFile, "BOARD") << c.what;
    }

    shownMessages().clear();
    EXPECT_EQ(read(""), HexReadOutcome::BadFile) << "an empty file";
    EXPECT_EQ(boxesWith("Bad Hex file").size(), 1u);
}

TEST_F(HexReaderTest, ABadFileOfEitherKindLeavesTitlesAndNamesAlone) {
    for (const bool isDataFile : {false, true}) {
        for (const bool dataPresent : {false, true}) {
            gImage.ProgramTitle = "board.hex";
            gImage.DataTitle = "board.eep";
            gImage.DataPresent = dataPresent;
            gSettings.LastUsedProgFile = "BOARD";
            gSettings.LastUsedDataFile = "CAL";
            EXPECT_EQ(read(":0200", isDataFile), HexReadOutcome::BadFile);
            EXPECT_EQ(gImage.ProgramTitle, "board.hex") << isDataFile << dataPresent;
            EXPECT_EQ(gImage.DataTitle, "board.eep") << isDataFile << dataPresent;
            EXPECT_EQ(gImage.DataPresent, dataPresent) << isDataFile;
            EXPECT_EQ(gSettings.LastUsedProgFile, "BOARD") << isDataFile << dataPresent;
            EXPECT_EQ(gSettings.LastUsedDataFile, "CAL") << isDataFile << dataPresent;
        }
    }
}

TEST_F(HexReaderTest, AProgramFileWithoutConfigurationWordWarnsAndKeepsTheWord) {
    gImage.ConfigWord = 0x3FF5;
    EXPECT_EQ(read(record(0x0000, 0x00, {0xAB, 0x12}) + "\r\n" + kEnd + "\r\n"),
              HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ConfigWord, 0x3FF5);
    ASSERT_EQ(shownMessages().size(), 1u);
    const ShownMessage& box = shownMessages()[0];
    EXPECT_EQ(box.kind, kBoxWarning);
    EXPECT_EQ(box.mode, 3);
    EXPECT_EQ(box.line1, "Configuration word is not");
    EXPECT_EQ(box.line2, "");
    EXPECT_EQ(box.line3, "included with hex file!!!");

    shownMessages().clear();
    EXPECT_EQ(read(":02400E00F13F80\r\n" + kEnd + "\r\n"), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.ConfigWord, 0x3FF1);
    EXPECT_TRUE(shownMessages().empty());

    EXPECT_EQ(read(record(0x0000, 0x00, {0x42, 0x00}) + "\r\n" + kEnd + "\r\n", true),
              HexReadOutcome::Loaded);
    EXPECT_TRUE(shownMessages().empty()) << "data files give no such warning";
}

// Where one word lands, by device, file kind and word address.
enum class Where { Program, Data, Id, Config, Config2, Nowhere, OutOfRange };

struct Placement {
    const char* device;
    bool isDataFile;
    int wordAddress;
    int value;
    Where where;
    int index;              // the entry of ProgramMemory, DataMemory or IdWords
    int stored;             // the value found there
    bool twoWords = false;  // the device has a second configuration word at 2008h
};

class HexPlacementTest : public HexReaderTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(HexPlacementTest, AWordLandsInExactlyOnePlace) {
    const Placement& p = GetParam();
    ASSERT_TRUE(test::useDevice(p.device));
    if (p.twoWords) test::giveSecondConfigWord();
    gSettings.Hextype = kHextypeInhx16;
    gSettings.LastUsedProgFile = "BOARD";
    gImage.ProgramTitle = "board.hex";
    FillBlank();
    gImage.ConfigWord = 0x0123;
    gImage.ConfigWord2 = 0x0456;
    gImage.IdWords = {0x0A, 0x0B, 0x0C, 0x0D};
    gImage.DataPresent = gImage.IdWordsLoaded = false;
    const MemoryImage before = gImage;
    shownMessages().clear();

    // A program file also carries the configuration word, unchanged, so that no warning shows.
    const int configAddress = isTwelveBitFamily(gDevice.Family) ? 0x0FFF : 0x2007;
    const std::string file =
        record(1, p.wordAddress, 0x00, {p.value >> 8, p.value & 0xFF}) + "\r\n" +
        (p.isDataFile ? "" : record(1, configAddress, 0x00, {0x01, 0x23}) + "\r\n") + kEnd + "\r\n";
    const HexReadOutcome outcome = read(file, p.isDataFile);

    MemoryImage expected = before;
    switch (p.where) {
        case Where::Program:
            expected.ProgramMemory[p.index] = p.stored;
            break;
        case Where::Data:
            expected.DataMemory[p.index] = p.stored;
            break;
        case Where::Id:
            expected.IdWords[p.index] = p.stored;
            break;
        case Where::Config:
            expected.ConfigWord = p.stored;
            break;
        case Where::Config2:
            expected.ConfigWord2 = p.stored;
            break;
        case Where::Nowhere:
        case Where::OutOfRange:
            break;
    }
    expected.IdWordsLoaded = p.where == Where::Id;
    expected.DataPresent = p.where == Where::Data && p.wordAddress >= 0x2100;
    if (p.where == Where::OutOfRange) {
        EXPECT_EQ(outcome, HexReadOutcome::OutOfRange);
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].kind, kBoxWarning);
        EXPECT_EQ(shownMessages()[0].mode, kModeEscOnly);
        EXPECT_EQ(shownMessages()[0].line2, "File Address Out of Range");
        EXPECT_EQ(gImage.ProgramTitle, "board.hex");
        EXPECT_EQ(gSettings.LastUsedProgFile, "BOARD");
    } else {
        EXPECT_EQ(outcome, HexReadOutcome::Loaded);
        EXPECT_TRUE(shownMessages().empty());
    }
    EXPECT_EQ(gImage.ProgramMemory, expected.ProgramMemory);
    EXPECT_EQ(gImage.DataMemory, expected.DataMemory);
    EXPECT_EQ(gImage.IdWords, expected.IdWords);
    EXPECT_EQ(gImage.ConfigWord, expected.ConfigWord);
    EXPECT_EQ(gImage.ConfigWord2, expected.ConfigWord2);
    EXPECT_EQ(gImage.IdWordsLoaded, expected.IdWordsLoaded);
    EXPECT_EQ(gImage.DataPresent, expected.DataPresent);
}

// The configuration word is tested through data files, whose records carry nothing else.
INSTANTIATE_TEST_SUITE_P(
    PlacementRules, HexPlacementTest,
    ::testing::Values(
        // 14-bit EEPROM device, 1024 words, 64 data bytes, a name ending its 7 characters in 8.
        Placement{"PIC16C84", false, 0x0000, 0x2805, Where::Program, 0x000, 0x2805},
        Placement{"PIC16C84", false, 0x03FF, 0xFFFF, Where::Program, 0x3FF, 0xFFFF},
        Placement{"PIC16C84", false, 0x0400, 0x0000, Where::OutOfRange, 0, 0},
        Placement{"PIC16C84", false, 0x2000, 0x0001, Where::Id, 0, 0x0001},
        Placement{"PIC16C84", false, 0x2003, 0x3FFF, Where::Id, 3, 0x3FFF},
        Placement{"PIC16C84", false, 0x2004, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16C84", false, 0x2006, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16C84", false, 0x2008, 0x1234, Where::Nowhere, 0, 0},
        Placement{"PIC16C84", false, 0x2100, 0x0042, Where::Data, 0x00, 0x42},
        Placement{"PIC16C84", false, 0x2107, 0x3FFF, Where::Data, 0x07, 0xFF},
        Placement{"PIC16C84", false, 0x213F, 0x1234, Where::Data, 0x3F, 0x34},
        Placement{"PIC16C84", false, 0x2140, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16C84", false, 0x3000, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16CR84", false, 0x2107, 0x3FFF, Where::Data, 0x07, 0xFF},
        // 128 data bytes, and a name that keeps no data by itself.
        Placement{"PIC16F628", false, 0x07FF, 0x0183, Where::Program, 0x7FF, 0x0183},
        Placement{"PIC16F628", false, 0x2107, 0x0099, Where::Data, 0x07, 0x99},
        Placement{"PIC16F628", false, 0x217F, 0x0001, Where::Data, 0x7F, 0x01},
        Placement{"PIC16F628", false, 0x2107, 0x3FFF, Where::OutOfRange, 0, 0},
        Placement{"PIC16F628", false, 0x2180, 0x0001, Where::OutOfRange, 0, 0},
        // 14-bit EPROM device without data memory.
        Placement{"PIC16C74", false, 0x0FFF, 0x0063, Where::Program, 0xFFF, 0x0063},
        Placement{"PIC16C74", false, 0x2002, 0x0007, Where::Id, 2, 0x0007},
        Placement{"PIC16C74", false, 0x2100, 0x0001, Where::OutOfRange, 0, 0},
        // 12-bit devices: ID words just above program memory, configuration word at 0xFFF.
        Placement{"PIC16C57", false, 0x07FF, 0x0A00, Where::Program, 0x7FF, 0x0A00},
        Placement{"PIC16C57", false, 0x0800, 0x0001, Where::Id, 0, 0x0001},
        Placement{"PIC16C57", false, 0x0803, 0x0004, Where::Id, 3, 0x0004},
        Placement{"PIC16C57", false, 0x0804, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16C57", false, 0x2000, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16C57", true, 0x0FFF, 0x0FEA, Where::Config, 0, 0x0FEA},
        Placement{"PIC12C508", false, 0x0200, 0x0009, Where::Id, 0, 0x0009},
        Placement{"PIC12C508", false, 0x0204, 0x0009, Where::OutOfRange, 0, 0},
        // Data files: ordinary addresses go to data memory as they are, the rest as above.
        Placement{"PIC16C84", true, 0x0003, 0x0042, Where::Data, 0x03, 0x42},
        Placement{"PIC16C84", true, 0x0010, 0x1234, Where::Data, 0x10, 0x1234},
        Placement{"PIC16C84", true, 0x2001, 0x0002, Where::Id, 1, 0x0002},
        Placement{"PIC16C84", true, 0x2007, 0x3FF1, Where::Config, 0, 0x3FF1},
        Placement{"PIC16C84", true, 0x2100, 0x0142, Where::Data, 0x00, 0x42},
        Placement{"PIC16F628", true, 0x2100, 0x0042, Where::OutOfRange, 0, 0},
        Placement{"PIC16C74", true, 0x0400, 0x0055, Where::Data, 0x400, 0x55},
        Placement{"PIC16C74", true, 0x0401, 0x0055, Where::OutOfRange, 0, 0},
        // Flash parts are 14-bit cores whatever their family code. The PIC16F88 keeps a second
        // configuration word at 2008h, in program and data files alike; 2009h stays out of range.
        Placement{"PIC16F88", false, 0x0FFF, 0x2FFF, Where::Program, 0xFFF, 0x2FFF, true},
        Placement{"PIC16F88", false, 0x2003, 0x0004, Where::Id, 3, 0x0004, true},
        Placement{"PIC16F88", false, 0x2008, 0x3FFC, Where::Config2, 0, 0x3FFC, true},
        Placement{"PIC16F88", true, 0x2008, 0x0001, Where::Config2, 0, 0x0001, true},
        Placement{"PIC16F88", true, 0x2007, 0x3F30, Where::Config, 0, 0x3F30, true},
        Placement{"PIC16F88", false, 0x2009, 0x3FFF, Where::OutOfRange, 0, 0, true},
        Placement{"PIC16F88", false, 0x21FF, 0x0077, Where::Data, 0xFF, 0x77, true},
        Placement{"PIC16F88", false, 0x2200, 0x0001, Where::OutOfRange, 0, 0, true},
        // Without the second word's fuse set the same address is taken and not kept.
        Placement{"PIC16F88", false, 0x2008, 0x3FFC, Where::Nowhere, 0, 0},
        // The PIC12F683 keeps its own calibration word at 2008h: a file's word there is not kept.
        Placement{"PIC12F683", false, 0x2008, 0x1234, Where::Nowhere, 0, 0},
        Placement{"PIC12F683", true, 0x2008, 0x1234, Where::Nowhere, 0, 0},
        Placement{"PIC12F683", false, 0x2009, 0x1234, Where::OutOfRange, 0, 0},
        Placement{"PIC12F683", false, 0x0800, 0x0001, Where::OutOfRange, 0, 0},
        // The oscillator calibration of the PIC12F675 is an ordinary program word in a file.
        Placement{"PIC12F675", false, 0x03FF, 0x3480, Where::Program, 0x3FF, 0x3480},
        Placement{"PIC12F675", false, 0x2008, 0x1234, Where::Nowhere, 0, 0},
        Placement{"PIC12F675", false, 0x0FFF, 0x0001, Where::OutOfRange, 0, 0},
        Placement{"PIC16F877A", false, 0x1FFF, 0x0123, Where::Program, 0x1FFF, 0x0123},
        Placement{"PIC16F877A", false, 0x2000, 0x0009, Where::Id, 0, 0x0009},
        Placement{"PIC16F877A", false, 0x2008, 0x1234, Where::Nowhere, 0, 0}),
    [](const auto& info) {
        const Placement& p = info.param;
        return std::string(p.device) + (p.twoWords ? "_twoWords" : "") +
               (p.isDataFile ? "_data_" : "_program_") + FormatHex(p.wordAddress, 4) + "_" +
               FormatHex(p.value, 4);
    });

TEST_F(HexReaderTest, TheNameRuleLooksAtTheFirstSevenAndEightCharacters) {
    struct Case {
        const char* name;
        bool keeps;
    };
    const Case cases[] = {
        {"PIC16C84", true},   {"PIC16F84A", true}, {"PIC16CR84", true},  {"PIC16F83", true},
        {"PIC16F628", false}, {"PIC16C74", false}, {"PIC12C508", false}, {"PIC8", true},
        {"PIC16CR8", true},   {"", false},         {"PIC16C7R8", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nameKeepsEepromData(c.name), c.keeps) << c.name;
}

TEST_F(HexReaderTest, AnAddressOutOfRangeStopsTheReadAndKeepsTitlesAndNames) {
    gSettings.LastUsedProgFile = "BOARD";
    gImage.ProgramTitle = "board.hex";
    const std::string file = record(0x0000, 0x00, {0xAB, 0x12}) + "\r\n" +
                             record(0x8000, 0x00, {0x00, 0x00}) + "\r\n" +
                             record(0x0002, 0x00, {0xCD, 0x34}) + "\r\n" + kEnd + "\r\n";
    EXPECT_EQ(read(file), HexReadOutcome::OutOfRange);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x12AB);
    EXPECT_EQ(gImage.ProgramMemory[1], 0x3FFF) << "reading went on after the failure";
    EXPECT_EQ(gImage.ProgramTitle, "board.hex");
    EXPECT_EQ(gSettings.LastUsedProgFile, "BOARD");
    ASSERT_EQ(shownMessages().size(), 1u) << "no configuration warning after a failed read";
    EXPECT_EQ(shownMessages()[0].line2, "File Address Out of Range");
}

TEST_F(HexReaderTest, TheEepromRecordAt2107OnPic16c84KeepsItsLowByte) {
    EXPECT_EQ(read(":02420E00FF3F70\r\n" + kEnd + "\r\n"), HexReadOutcome::Loaded);
    EXPECT_EQ(gImage.DataMemory[7], 0xFF);
    EXPECT_TRUE(gImage.DataPresent);
    for (int w = 0; w < kProgramMemoryWords; ++w) ASSERT_EQ(gImage.ProgramMemory[w], 0x3FFF) << w;
}

}  // namespace
}  // namespace tolmak

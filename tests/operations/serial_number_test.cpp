#include <gtest/gtest.h>

#include "command_bench.h"
#include "platform/text_file.h"

namespace tolmak::testing {
namespace {

class SerialNumbers : public CommandBench {
  protected:
    void writeSerialFile(const std::string& text) {
        std::ofstream(folder_ / "SN.INI", std::ios::binary) << text;
    }
    std::string serialFile() {
        std::ifstream in(folder_ / "SN.INI", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SerialNumbers, TheNumberGoesIntoRetlwWordsAndAdvancesAfterASuccessfulProgram) {
    select("PIC16F84A");
    writeSerialFile("SerialNumber= 65535 \r\nStartLocation= 1000 \r\nLenght= 2 \r\n");
    ASSERT_TRUE(ApplySerialNumber(0));
    EXPECT_EQ(GetProgramWord(1000), 0x34FF);
    EXPECT_EQ(GetProgramWord(1001), 0x34FF);
    EXPECT_EQ(GetProgramWord(1002), 0x3FFF);

    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    EXPECT_EQ(serialFile(), "SerialNumber= 65536 \r\nStartLocation= 1000 \r\nLenght= 2 \r\n");
    EXPECT_EQ(GetProgramWord(1000), 0x3400);
    EXPECT_EQ(GetProgramWord(1001), 0x3400);
    // The device holds the number it was programmed with.
    EXPECT_EQ(bench_->board().part()->programWord(1000), 0x34FF);
}

TEST_F(SerialNumbers, AFailedProgramLeavesTheFileAsItWas) {
    auto& part = select("PIC16F84A");
    const std::string text = "SerialNumber= 7 \r\nStartLocation= 10 \r\nLenght= 1 \r\n";
    writeSerialFile(text);
    part.setWeakCell(10);
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Failed);
    EXPECT_EQ(serialFile(), text);
    EXPECT_EQ(GetProgramWord(10), 0x3407);
}

TEST_F(SerialNumbers, ReadingIsPositionalAndOddValuesWriteNothing) {
    select("PIC16F84A");
    struct Case {
        const char* file;
        int number;
        int start, length;
        bool written;
    } cases[] = {
        {"Lenght= 3 \r\nStartLocation= 5 \r\nSerialNumber= 1 \r\n", 3, 5, 1, true},
        {"SerialNumber= 9 \r\nStartLocation= 0 \r\nLenght= 1 \r\n", 9, 0, 1, false},
        {"SerialNumber= 9 \r\nStartLocation= 1023 \r\nLenght= 2 \r\n", 9, 1023, 2, false},
        {"SerialNumber= 9 \r\nStartLocation= 1018 \r\nLenght= 6 \r\n", 9, 1018, 4, true},
    };
    for (const Case& c : cases) {
        ClearBuffer();
        writeSerialFile(c.file);
        ApplySerialNumber(0);
        EXPECT_EQ(gSerial.SerialNumber, c.number) << c.file;
        EXPECT_EQ(gSerial.StartLocation, c.start) << c.file;
        EXPECT_EQ(gSerial.SerialLength, c.length) << c.file;
        EXPECT_EQ(GetProgramWord(c.start) != 0x3FFF, c.written) << c.file;
    }
}

TEST_F(SerialNumbers, ANumberThatDoesNotFitItsFieldKeepsTheValueHeld) {
    select("PIC16F84A");
    struct Case {
        const char* file;
        int number;
        int start, length;
    } cases[] = {
        {"SerialNumber= 5 \r\nStartLocation= 100 \r\nLenght= 65537 \r\n", 5, 100, 2},
        {"SerialNumber= 5 \r\nStartLocation= 65636 \r\nLenght= 1 \r\n", 5, 10, 1},
        {"SerialNumber= 4294967301 \r\nStartLocation= 100 \r\nLenght= 1 \r\n", 7, 100, 1},
    };
    for (const Case& c : cases) {
        gSerial = {7, 10, 2};
        writeSerialFile(c.file);
        ApplySerialNumber(0);
        EXPECT_EQ(gSerial.SerialNumber, c.number) << c.file;
        EXPECT_EQ(gSerial.StartLocation, c.start) << c.file;
        EXPECT_EQ(gSerial.SerialLength, c.length) << c.file;
    }

    // Negative values come back as they were read, and a negative start writes nothing.
    ClearBuffer();
    writeSerialFile("SerialNumber= -3 \r\nStartLocation= -1 \r\nLenght= 2 \r\n");
    ApplySerialNumber(0);
    ASSERT_TRUE(ApplySerialNumber(1));
    EXPECT_EQ(serialFile(), "SerialNumber=-2 \r\nStartLocation=-1 \r\nLenght= 2 \r\n");
    for (int a = 0; a < gDevice.ProgramSize; ++a) ASSERT_EQ(GetProgramWord(a), 0x3FFF) << a;
}

TEST_F(SerialNumbers, AMissingFileIsCreatedFromTheNumbersHeld) {
    select("PIC16F84A");
    ApplySerialNumber(0);
    EXPECT_EQ(serialFile(), "SerialNumber= 1 \r\nStartLocation= 0 \r\nLenght= 0 \r\n");
}

TEST_F(SerialNumbers, TheLargestNumberWrapsLikeA32BitRegister) {
    select("PIC16F84A");
    writeSerialFile("SerialNumber= 2147483647 \r\nStartLocation= 0 \r\nLenght= 0 \r\n");
    ApplySerialNumber(0);
    ApplySerialNumber(1);
    EXPECT_EQ(gSerial.SerialNumber, -2147483647 - 1);
    EXPECT_EQ(serialFile(), "SerialNumber=-2147483648 \r\nStartLocation= 0 \r\nLenght= 0 \r\n");
}

TEST_F(SerialNumbers, AFileThatCannotBeWrittenIsReported) {
    select("PIC16F84A");
    // A folder in the file's place: the new file cannot be renamed over it.
    std::filesystem::create_directory(folder_ / "SN.INI");
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Failed);
    ASSERT_FALSE(shownMessages().empty());
    EXPECT_EQ(shownMessages().back().kind, kBoxError);
    EXPECT_EQ(shownMessages().back().line1, "SN.INI could not be written!");
    // Told before programming (number 1) and after it (number 2).
    EXPECT_EQ(shownMessages().front().line2, "Serial number 1 ");
    EXPECT_EQ(shownMessages().back().line2, "Serial number 2 ");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "SN.INI"));
}

TEST(IncrementId, CarriesThroughTheDigits) {
    struct Case {
        std::array<std::uint16_t, 4> from, to;
    } cases[] = {{{0, 15, 15, 15}, {1, 0, 0, 0}},
                 {{0, 0, 0, 14}, {0, 0, 0, 15}},
                 {{0, 0, 15, 15}, {0, 1, 0, 0}},
                 {{15, 15, 15, 15}, {16, 0, 0, 0}}};
    for (const Case& c : cases) {
        gImage.IdWords = c.from;
        IncrementId();
        EXPECT_EQ(gImage.IdWords, c.to);
    }
}

}  // namespace
}  // namespace tolmak::testing

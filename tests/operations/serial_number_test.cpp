#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <optional>

#include "command_bench.h"
#include "operations/command_options.h"
#include "platform/text_file.h"

namespace tolmak::testing {
namespace {

class SerialNumbers : public CommandBench {
  protected:
    void TearDown() override {
        gCommandOptions.SerialNumberRequired = false;
        CommandBench::TearDown();
    }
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
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    // The device holds the number it was programmed with, the third byte left out.
    const auto* part = bench_->board().part();
    EXPECT_EQ(part->programWord(1000), 0x34FF);
    EXPECT_EQ(part->programWord(1001), 0x34FF);
    EXPECT_EQ(part->programWord(1002), 0x3FFF);
    // The file and the image hold the next number.
    EXPECT_EQ(serialFile(), "SerialNumber= 65536 \r\nStartLocation= 1000 \r\nLenght= 2 \r\n");
    EXPECT_EQ(GetProgramWord(1000), 0x3400);
    EXPECT_EQ(GetProgramWord(1001), 0x3400);
    EXPECT_EQ(GetProgramWord(1002), 0x3FFF);
}

TEST_F(SerialNumbers, AFailedProgramGivesItsNumberBackOnlyWhileTheFileHoldsWhatItStored) {
    auto& part = select("PIC16F84A");
    // Written by hand: the file comes back byte for byte, not rewritten in the program's layout.
    const std::string text = "SerialNumber=7\r\nStartLocation= 10 \r\nLenght= 1 \r\n";
    writeSerialFile(text);
    part.setWeakCell(10);
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Failed);
    EXPECT_EQ(serialFile(), text);
    EXPECT_EQ(GetProgramWord(10), 0x3407);

    // Another bench took the next number while this part was programmed: giving 7 back now
    // would hand it out twice, so it stays a gap.
    ASSERT_TRUE(ApplySerialNumber(0));
    EXPECT_EQ(serialFile(), "SerialNumber= 8 \r\nStartLocation= 10 \r\nLenght= 1 \r\n");
    const std::string other = "SerialNumber= 9 \r\nStartLocation= 10 \r\nLenght= 1 \r\n";
    writeSerialFile(other);
    ReturnSerialNumber();
    EXPECT_EQ(serialFile(), other);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "SN.INI.lock")) << "the lock file is removed";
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

// A damaged SN.INI is not taken for a number: as 0, or as the number held, it would start the
// numbering again or give a number to two parts. Program is refused with the reason before the
// part or the file is touched.
TEST_F(SerialNumbers, ADamagedFileRefusesProgramAndIsLeftAsItIs) {
    const std::string longLine(kLongestTextLine + 1, '7');
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {"SerialNumber=abc\r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 holds \"ABC\", no number of -2147483648 to 2147483647."},
        {"SerialNumber= 4294967296 \r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 holds \"4294967296\", no number of -2147483648 to 2147483647."},
        {"SerialNumber= " + std::string(30, '9') + " \r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 holds \"999999999999999999999999...\", no number of -2147483648 to 2147483647."},
        {"Serial\x01\xff\r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 holds \"SERIAL\x01\xff\", no number of -2147483648 to 2147483647."},
        {"SerialNumber= 7.5 \r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 holds \"7.5\", no number of -2147483648 to 2147483647."},
        {"SerialNumber= 5 \r\nStartLocation= 65636 \r\nLenght= 1 \r\n",
         "Line 2 holds \"65636\", no number of -32768 to 32767."},
        {"SerialNumber= 5 \r\nStartLocation= 100 \r\nLenght= 65537 \r\n",
         "Line 3 holds \"65537\", no number of -32768 to 32767."},
        {"SerialNumber= 5 \r\nStartLocation= \r\nLenght= 1 \r\n",
         "Line 2 holds \"\", no number of -32768 to 32767."},
        {"", "It is empty."},
        {"SerialNumber= 5 \r\nStartLocation= 100 \r\n", "It has 2 of its 3 lines."},
        {"SerialNumber= " + longLine + "\r\nStartLocation= 100 \r\nLenght= 1 \r\n",
         "Line 1 is longer than 4096 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 40));
        auto& part = select("PIC16F84A");
        loadHex("eeprom84_8.hex");
        gSerial = {7, 10, 2};
        writeSerialFile(c.file);
        resetBoxes();
        EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Refused);
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].kind, kBoxError);
        EXPECT_EQ(shownMessages()[0].line1, "SN.INI is damaged!");
        EXPECT_EQ(shownMessages()[0].line2, c.reason);
        EXPECT_EQ(part.programWord(0), 0x3FFF) << "the part was programmed";
        EXPECT_EQ(serialFile(), c.file);
        EXPECT_EQ(gSerial.SerialNumber, 7);
    }
    // A file far longer than SN.INI can be is not read at all.
    writeSerialFile(std::string(4 * kLongestTextLine + 1, '\n'));
    resetBoxes();
    EXPECT_FALSE(ApplySerialNumber(0));
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].line1, "SN.INI could not be read!");
    EXPECT_EQ(shownMessages()[0].line2, "It is longer than 16384 bytes: no SN.INI is.");
}

// Asked for a serial number (batch --serial), Program never programs a part without one.
TEST_F(SerialNumbers, WhenANumberIsRequiredAMissingFileOrOneWithoutAPlaceRefuses) {
    gCommandOptions.SerialNumberRequired = true;
    struct Case {
        std::optional<std::string> file;
        const char* line1;
        const char* reason;
    } cases[] = {
        {std::nullopt, "SN.INI is missing!", "There is no serial number to program."},
        {"SerialNumber= 5 \r\nStartLocation= 0 \r\nLenght= 2 \r\n",
         "SN.INI gives the number no place:", "StartLocation 0 and Lenght 2 do not fit PIC16F84A."},
        {"SerialNumber= 5 \r\nStartLocation= 1023 \r\nLenght= 2 \r\n",
         "SN.INI gives the number no place:",
         "StartLocation 1023 and Lenght 2 do not fit PIC16F84A."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto& part = select("PIC16F84A");
        loadHex("eeprom84_8.hex");
        std::filesystem::remove(folder_ / "SN.INI");
        if (c.file) writeSerialFile(*c.file);
        resetBoxes();
        EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Refused);
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].line1, c.line1);
        EXPECT_EQ(shownMessages()[0].line2, c.reason);
        EXPECT_EQ(part.programWord(0), 0x3FFF) << "the part was programmed";
        EXPECT_EQ(std::filesystem::exists(folder_ / "SN.INI"), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(serialFile(), *c.file);
        }
    }
    // A file that gives the number its place programs it.
    select("PIC16F84A");
    loadHex("eeprom84_8.hex");
    writeSerialFile("SerialNumber= 5 \r\nStartLocation= 1022 \r\nLenght= 2 \r\n");
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    EXPECT_EQ(bench_->board().part()->programWord(1022), 0x3405);
}

TEST_F(SerialNumbers, NegativeValuesComeBackAsTheyWereRead) {
    select("PIC16F84A");
    // A negative start writes nothing.
    ClearBuffer();
    writeSerialFile("SerialNumber= -3 \r\nStartLocation= -1 \r\nLenght= 2 \r\n");
    ApplySerialNumber(0);
    ASSERT_TRUE(ApplySerialNumber(1));
    EXPECT_EQ(serialFile(), "SerialNumber=-2 \r\nStartLocation=-1 \r\nLenght= 2 \r\n");
    for (int a = 0; a < gDevice.ProgramSize; ++a) ASSERT_EQ(GetProgramWord(a), 0x3FFF) << a;
}

TEST_F(SerialNumbers, AMissingFileIsCreatedFromTheNumbersHeld) {
    select("PIC16F84A");
    ASSERT_TRUE(ApplySerialNumber(0));
    EXPECT_EQ(gSerial.SerialNumber, 1);
    // The next number is stored before the part is programmed; given back, the file holds the
    // number the part was given.
    EXPECT_EQ(serialFile(), "SerialNumber= 2 \r\nStartLocation= 0 \r\nLenght= 0 \r\n");
    ReturnSerialNumber();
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

TEST_F(SerialNumbers, AFileThatCannotBeReadOrWrittenRefusesProgramBeforeThePartIsTouched) {
    const std::string text = "SerialNumber= 7 \r\nStartLocation= 16 \r\nLenght= 2 \r\n";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* line1;
        const char* reason;
    } cases[] = {
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "SN.INI could not be read!", "Is a directory"},
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "SN.INI could not be read!", "It is not a regular file"},
        // A file-size limit stands in for a full disk: the store of the next number fails.
        {"a full disk", [&](const auto&) { writeSerialFile(text); }, "SN.INI could not be written!",
         "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& part = select("PIC16F84A");
        loadHex("eeprom84_8.hex");
        const auto file = folder_ / "SN.INI";
        std::filesystem::remove_all(file);
        c.make(file);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const bool fullDisk = std::string(c.name) == "a full disk";
        const auto previousXfsz = std::signal(SIGXFSZ, SIG_IGN);
        if (fullDisk) {
            rlimit small = saved;
            small.rlim_cur = 8;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const OpResult result = run(DeviceCommandId::Program);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousXfsz);

        EXPECT_EQ(result, OpResult::Refused);
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].kind, kBoxError);
        EXPECT_EQ(shownMessages()[0].line1, c.line1);
        EXPECT_EQ(shownMessages()[0].line2, c.reason);
        EXPECT_EQ(part.programWord(0), 0x3FFF) << "the part was programmed";
        if (fullDisk) {
            EXPECT_EQ(serialFile(), text);
        }
        std::filesystem::remove_all(file);
    }
}

TEST(SerialLock, LiesBesideTheFileThatTheLinksLeadTo) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tolmak-lock-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bench");
    fs::create_directories(root / "shared");
    fs::create_symlink("../shared/counter.ini", root / "bench" / "link");
    fs::create_symlink("link", root / "bench" / "SN.INI");
    struct Case {
        fs::path file, lock;
    } cases[] = {
        {root / "bench" / "SN.INI", root / "bench" / ".." / "shared" / "counter.ini.lock"},
        {root / "plain" / "SN.INI", root / "plain" / "SN.INI.lock"},
    };
    for (const Case& c : cases) EXPECT_EQ(serialLockPath(c.file), c.lock) << c.file;
    fs::remove_all(root);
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

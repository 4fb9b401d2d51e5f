// VESTRA run as a user runs it: a HEX file in a folder, the program started on its name, the
// printed runs checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "hex_text.h"
#include "tool_runner.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

const std::string kUsage =
    "Prints memory map of Intel HEX format file\n\nSyntax: VESTRA filename\n\n"
    "Defaults to \".hex\" extension if none given\n";

ToolRun vestra(const std::vector<std::string>& arguments, const fs::path& folder) {
    return runTool(VESTRA_EXE, arguments, folder);
}

// A record of count bytes at the address; VESTRA looks at nothing else of a data record.
std::string at(unsigned address, unsigned count, unsigned type = kDataType) {
    return hexRecord(address, patternBytes(address, count), type);
}

std::string lines(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records) text += record + "\r\n";
    return text;
}

// Every address from 0000 to FFFF, in records of 16 bytes, then the end record.
std::string full64K() {
    std::vector<std::string> records;
    for (unsigned a = 0; a < 0x10000; a += 16) records.push_back(at(a, 16));
    records.push_back(kEndRecord);
    return lines(records);
}

TEST(Vestra, WithoutExactlyOneNameItPrintsTheUsageAndFails) {
    TempDir dir;
    writeFile(dir / "a.hex", lines({at(0, 16), kEndRecord}));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"a.hex", "a.hex"}}) {
        ToolRun run = vestra(arguments, dir.path());
        EXPECT_EQ(run.exitCode, 1) << arguments.size();
        EXPECT_EQ(run.out, kUsage) << arguments.size();
    }
}

TEST(Vestra, AFileThatIsNotThereIsReportedOnALineOfItsOwn) {
    TempDir dir;
    writeFile(dir / "other.hex", lines({kEndRecord}));
    ToolRun run = vestra({"prog"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "File not found!\n");
}

struct MapCase {
    const char* name;
    std::string file;
    std::string printed;
};

// Shown by the test framework in place of the raw bytes of the case.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class VestraMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(VestraMap, PrintsOneLinePerRunInFileOrder) {
    const MapCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "prog.hex", c.file);
    ToolRun run = vestra({"prog.hex"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.printed);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VestraMap,
    ::testing::Values(
        MapCase{
            "ProgramWithConfigurationWord",
            lines({at(0, 16), at(0x10, 16), at(0x20, 8), at(0x4000, 8), at(0x400E, 2), kEndRecord}),
            "0000 - 0027\n4000 - 4007\n400E - 400F\n"},
        MapCase{"OnlyTheEndRecord", lines({kEndRecord}), ""},
        // The run still open at the end is printed when it holds data.
        MapCase{"NoEndRecord", lines({at(0, 4), at(0x100, 16), at(0x110, 4)}),
                "0000 - 0003\n0100 - 0113\n"},
        // The end record at 0000 continues a run that ends at FFFF, which is still printed.
        MapCase{"RunEndingAtTheTopOfTheAddressSpace",
                lines({at(0x10, 4), at(0xFFE0, 16), at(0xFFF0, 16), kEndRecord}),
                "0010 - 0013\nFFE0 - FFFF\n"},
        MapCase{"TheWhole64K", full64K(), "0000 - FFFF\n"},
        MapCase{"TheNextAddressWrapsToZero", lines({at(0xFFF8, 8), at(0, 8), kEndRecord}),
                "FFF8 - 0007\n"},
        MapCase{"GoingBackStartsANewRun",
                lines({at(0x20, 16), at(0x30, 16), at(0, 16), at(0x10, 16), kEndRecord}),
                "0020 - 003F\n0000 - 001F\n"},
        MapCase{"OverlapStartsANewRun", lines({at(0, 16), at(8, 16), kEndRecord}),
                "0000 - 000F\n0008 - 0017\n"},
        // Extended and start addresses hold no memory; any other type counts.
        MapCase{"AddressRecordsAreNotInTheMap",
                lines({":020000040000FA", at(0x10, 16), hexRecord(0x20, {0, 0}, 2),
                       hexRecord(0, {0, 0, 0x12, 0x34}, 3), hexRecord(0x20, {0, 0, 0, 0}, 5),
                       at(0x20, 4, 6), kEndRecord}),
                "0010 - 0023\n"},
        MapCase{"RecordsAfterTheEndRecordCount",
                lines({at(0, 16), kEndRecord, at(0x200, 4), kEndRecord}) + ";PIC16C84\r\n",
                "0000 - 000F\n0200 - 0203\n"},
        MapCase{"AnEmptyRunBetweenRecordsIsNotPrinted",
                lines({at(0, 16), hexRecord(0x80, {}), at(0x100, 16), kEndRecord}),
                "0000 - 000F\n0100 - 010F\n"},
        MapCase{"FreeFormFieldsAndComments",
                "; map me\n: 10 00a0 00 whatever\n:4 b0 0\nnote: xyz\n:00000001FF\n",
                "00A0 - 00B3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vestra, DataAbove64KIsLeftOutOfTheMapAndReported) {
    struct Case {
        const char* what;
        std::string high;  // the extended-address record that moves the data above 64 KB
    };
    for (const Case& c : {Case{"extended linear address 1", ":020000040001F9"},
                          Case{"extended segment address 1000", ":020000021000EC"}}) {
        TempDir dir;
        writeFile(dir / "prog.hex", lines({at(0, 16), c.high, at(0, 16), at(0x10, 8),
                                           ":020000040000FA", at(0x10, 16), kEndRecord}));
        ToolRun run = vestra({"prog.hex"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.out, "0000 - 001F\n") << c.what;
        EXPECT_EQ(run.err, "The file holds data above 64 KB, which is not in the map\n") << c.what;
    }
}

// What is not a HEX file gets a message and exit code 1, not an empty map that passes for a file
// without data; a line longer than any record stops the reading at once (an endless device too),
// after the runs before it.
TEST(Vestra, AFileThatIsNotHexOrHasALineTooLongIsReported) {
    // The longest record: 255 data bytes, 521 characters, is a record like any other.
    const std::string longest = at(0, 255);
    ASSERT_EQ(longest.size(), 521u);
    struct Case {
        const char* name;
        std::string file;  // empty: the name is an absolute path given as it is
        std::string argument;
        std::string out, err;
    };
    const Case cases[] = {
        {"empty file", "", "prog.hex", "", "prog.hex holds no HEX record\n"},
        {"source text", "\tmovlw 0x10\n\tgoto start\n", "prog.asm", "",
         "prog.asm holds no HEX record\n"},
        {"colons without records", "label: nop\n: x\n", "prog.asm", "",
         "prog.asm holds no HEX record\n"},
        // The record on the long line closes the run before it, which is printed.
        {"a line one character too long", lines({at(0x40, 2), longest + " ", kEndRecord}),
         "prog.hex", "0040 - 0041\n",
         "prog.hex: line 2 is longer than any HEX record (521 characters)\n"},
        {"an endless file without line ends", "", "/dev/zero", "",
         "/dev/zero: line 1 is longer than any HEX record (521 characters)\n"},
        {"the longest record", lines({longest, at(0x100, 1), kEndRecord}), "prog.hex",
         "0000 - 00FE\n0100 - 0100\n", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.argument.starts_with("/")) writeFile(dir / c.argument, c.file);
        ToolRun run = vestra({c.argument}, dir.path());
        EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

struct NameCase {
    const char* name;
    std::vector<std::string> files;  // each file holds one record at 0x1000 times its position
    std::string argument;
    unsigned opened;  // position of the file that must have been read
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class VestraNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(VestraNames, TryTheNameThenTheNameWithHexAppended) {
    const NameCase& c = GetParam();
    TempDir dir;
    for (unsigned i = 0; i < c.files.size(); ++i) {
        if (c.files[i].ends_with("/")) {
            fs::create_directory(dir / c.files[i]);
        } else {
            writeFile(dir / c.files[i], lines({at(0x1000 * i, 16), kEndRecord}));
        }
    }
    ToolRun run = vestra({c.argument}, dir.path());
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04X - %04X\n", 0x1000 * c.opened,
                  0x1000 * c.opened + 15);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VestraNames,
    ::testing::Values(
        NameCase{"TheNameItself", {"PROG"}, "PROG", 0},
        NameCase{"WithHexAppended", {"PROG.HEX", "PROG.hex"}, "PROG", 1},
        NameCase{"TheNameBeforeTheAppendedOne", {"PROG", "PROG.hex"}, "PROG", 0},
        NameCase{"AppendedWhateverTheNameEndsWith", {"PROG.hex", "PROG.HEX.hex"}, "PROG.HEX", 1},
        NameCase{"AFolderIsPassedOver", {"PROG/", "PROG.hex"}, "PROG", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tools_test

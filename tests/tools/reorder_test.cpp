// REORDER run as a user runs it: a HEX file in a folder, the program started on it, the console
// output and the written file checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hex_text.h"
#include "tool_runner.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "HEX file re-ordering utility - V1.2\n\n";
const std::string kUsage =
    "HEX file re-ordering utility - V1.2\n\neg. REORDER infile <outfile>\n"
    "    where \"infile\" and \"outfile\" are Intel HEX format files\n\n"
    "\"outfile\" is optional and overwrites \"infile\" if not specified.\n"
    "Both default to \".hex\" extension.\n"
    "REORDER and VESTRA read byte-addressed files (INHX8M and INHX32).\n";

ToolRun reorder(const std::vector<std::string>& arguments, const fs::path& folder) {
    return runTool(REORDER_EXE, arguments, folder);
}

std::string lines(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records) text += record + "\r\n";
    return text;
}

// Input bytes as address -> value; the file has one record per contiguous piece.
using ByteMap = std::map<unsigned, std::uint8_t>;

ByteMap patternRange(unsigned first, unsigned last, ByteMap bytes = {}) {
    for (unsigned a = first; a <= last; ++a) bytes[a] = patternByte(a);
    return bytes;
}

std::string fileFor(const ByteMap& bytes) {
    std::vector<std::string> records;
    for (auto it = bytes.begin(); it != bytes.end();) {
        unsigned start = it->first;
        std::vector<std::uint8_t> data;
        while (it != bytes.end() && it->first == start + data.size() && data.size() < 16) {
            data.push_back(it->second);
            ++it;
        }
        records.push_back(hexRecord(start, data));
    }
    return lines(records) + kEndRecord + "\r\n";
}

// The names in a folder, to show that nothing was left beside the files.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A full image of byte records, each byte of it changed by the mask, in a shuffled order.
std::string shuffledImage(std::uint8_t mask) {
    std::vector<std::string> records;
    for (unsigned a = 0; a < 0x8000; a += 16) {
        std::vector<std::uint8_t> data = patternBytes(a, 16);
        for (std::uint8_t& b : data) b ^= mask;
        records.push_back(hexRecord(a, data));
    }
    std::mt19937 random(mask);
    std::shuffle(records.begin(), records.end(), random);
    return lines(records) + kEndRecord + "\r\n";
}

TEST(Reorder, WithoutArgumentsPrintsTheUsageAndFails) {
    TempDir dir;
    ToolRun run = reorder({}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
}

TEST(Reorder, MoreThanTwoNamesPrintUsageAndTouchNothing) {
    TempDir dir;
    writeFile(dir / "a.hex", fileFor(patternRange(0x20, 0x21)));
    writeFile(dir / "b.hex", "old\r\n");
    ToolRun run = reorder({"a.hex", "b.hex", "c.hex"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(readFile(dir / "b.hex"), "old\r\n");
    EXPECT_FALSE(fs::exists(dir / "c.hex"));
}

TEST(Reorder, ConsoleAndFileOfASmallRun) {
    // The running address display is for a terminal; redirected output goes without it.
    const std::string running = "\r0010\r0011";
    for (bool onTerminal : {true, false}) {
        TempDir dir;
        writeFile(dir / "in.hex", ":020010001122BB\r\n:00000001FF\r\n");
        ToolRun run = onTerminal ? runToolOnTerminal(REORDER_EXE, {"in.hex", "out.hex"}, dir.path())
                                 : reorder({"in.hex", "out.hex"}, dir.path());
        const std::string shown = onTerminal ? running : "";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, kBanner + "Loading input file : in.hex\n" + shown +
                               "\r    \r\rLoad Address range : 0010h -> 0011h"
                               "\nWriting output file: out.hex\n" +
                               shown + "\r    \r")
            << (onTerminal ? "on a terminal" : "to a file");
        // DOS text file: CR LF after each data record, nothing after the end record.
        EXPECT_EQ(readFile(dir / "out.hex"), ":020010001122BB\r\n:00000001FF");
    }
}

struct LayoutCase {
    const char* name;
    ByteMap input;
    std::vector<std::pair<unsigned, unsigned>> records;  // address and count of each output record
};

// Shown by the test framework in place of the raw bytes of the case.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ReorderLayout, CoversTheRangeInSixteensWithGapsFilled) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.hex", fileFor(c.input));
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::string problem;
    std::vector<DecodedRecord> records = decodeStrict(readFile(dir / "out.hex"), problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].address, c.records[i].first) << "record " << i;
        ASSERT_EQ(records[i].data.size(), c.records[i].second) << "record " << i;
        for (unsigned k = 0; k < records[i].data.size(); ++k) {
            unsigned address = records[i].address + k;
            auto given = c.input.find(address);
            std::uint8_t expected = given == c.input.end() ? 0xFF : given->second;
            EXPECT_EQ(records[i].data[k], expected) << "address " << address;
        }
    }
    char range[64];
    std::snprintf(range, sizeof range, "Load Address range : %04Xh -> %04Xh",
                  c.input.begin()->first, c.input.rbegin()->first);
    EXPECT_NE(run.out.find(range), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderLayout,
    ::testing::Values(
        LayoutCase{"GapInsideTheFirstRecord",
                   patternRange(0x10, 0x17, patternRange(0, 7)),
                   {{0x0000, 16}, {0x0010, 8}}},
        LayoutCase{"ThirtyThreeBytesEndInASeventeenByteRecord",
                   patternRange(0, 0x20),
                   {{0x0000, 16}, {0x0010, 17}}},
        LayoutCase{"SeventeenBytesAreOneRecord", patternRange(0, 0x10), {{0x0000, 17}}},
        LayoutCase{
            "ThirtyTwoBytesAreTwoFullRecords", patternRange(0, 0x1F), {{0x0000, 16}, {0x0010, 16}}},
        LayoutCase{"ThirtyFourBytesLeaveTwo",
                   patternRange(0, 0x21),
                   {{0x0000, 16}, {0x0010, 16}, {0x0020, 2}}},
        LayoutCase{"RecordsStartAtTheLowestAddressNotOnABoundary",
                   patternRange(0x105, 0x125),
                   {{0x0105, 16}, {0x0115, 17}}},
        LayoutCase{"OneByteAtTheTopOfTheImage", patternRange(0x7FFF, 0x7FFF), {{0x7FFF, 1}}},
        LayoutCase{"TwoBytesFarApart",
                   patternRange(0x40, 0x40, patternRange(0x7F, 0x7F)),
                   {{0x0040, 16}, {0x0050, 16}, {0x0060, 16}, {0x0070, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reorder, AFullImageInRandomOrderComesOutAscending) {
    std::vector<std::string> records;
    for (unsigned a = 0; a < 0x8000; a += 16) records.push_back(hexRecord(a, patternBytes(a, 16)));
    std::mt19937 random(20241220);
    std::shuffle(records.begin(), records.end(), random);
    TempDir dir;
    writeFile(dir / "full.hex", lines(records) + kEndRecord + "\r\n");

    ToolRun run = reorder({"full.hex", "sorted.hex"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Load Address range : 0000h -> 7FFFh"), std::string::npos);
    std::string problem;
    std::vector<DecodedRecord> sorted = decodeStrict(readFile(dir / "sorted.hex"), problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(sorted.size(), 0x8000u / 16);
    for (unsigned i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(sorted[i].address, i * 16);
        ASSERT_EQ(sorted[i].data, patternBytes(i * 16, 16)) << "record " << i;
    }
}

TEST(Reorder, AnInputWithoutDataGivesOnlyTheEndRecord) {
    TempDir dir;
    writeFile(dir / "in.hex", ":00000001FF\r\n");
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\rLoad Address range : FFFFh -> 0000h\nWriting"), std::string::npos)
        << run.out;
    EXPECT_EQ(readFile(dir / "out.hex"), kEndRecord);
}

TEST(Reorder, TheLaterRecordWinsAndAWrongChecksumIsStored) {
    TempDir dir;
    std::string wrongChecksum = hexRecord(0x0010, {0x55});
    wrongChecksum.back() = wrongChecksum.back() == '0' ? '1' : '0';
    writeFile(dir / "in.hex", lines({hexRecord(0, {0x11, 0x22, 0x33, 0x44}),
                                     hexRecord(2, {0xAA, 0xBB}), wrongChecksum, kEndRecord}));
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::uint8_t> expected = {0x11, 0x22, 0xAA, 0xBB};
    expected.resize(16, 0xFF);
    expected.push_back(0x55);
    EXPECT_EQ(readFile(dir / "out.hex"), lines({hexRecord(0, expected)}) + kEndRecord);
}

struct LenientCase {
    const char* name;
    std::string input;
    ByteMap expected;
};

void PrintTo(const LenientCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderLenientReading : public ::testing::TestWithParam<LenientCase> {};

TEST_P(ReorderLenientReading, StoresWhatTheFreeFormReadingFinds) {
    const LenientCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.hex", c.input);
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string problem;
    std::vector<DecodedRecord> records = decodeStrict(readFile(dir / "out.hex"), problem);
    ASSERT_EQ(problem, "");
    ByteMap got;
    for (const DecodedRecord& record : records) {
        for (unsigned k = 0; k < record.data.size(); ++k) {
            if (record.data[k] != 0xFF) got[record.address + k] = record.data[k];
        }
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderLenientReading,
    ::testing::Values(
        LenientCase{"LowerCaseDigits",
                    ":04001000deadbeef00\n:00000001ff\n",
                    {{0x10, 0xDE}, {0x11, 0xAD}, {0x12, 0xBE}, {0x13, 0xEF}}},
        LenientCase{"BlanksBeforeFieldsAndShortFields",
                    ": 3 2 0\t1 2 3\r\n:00000001FF",
                    {{2, 1}, {3, 2}, {4, 3}}},
        LenientCase{"CommentTextAndLineFeedsOnly",
                    "; written by hand\nfirst record\n:0100050042B8\nlast\n:00000001FF\n",
                    {{5, 0x42}}},
        LenientCase{"ARecordBrokenOverTwoLines",
                    ":02000700\n1234AB\n:00000001FF\n",
                    {{7, 0x12}, {8, 0x34}}},
        LenientCase{"ARecordOfAnotherTypeIsData",
                    ":020030060102C5\r\n:00000001FF\r\n",
                    {{0x30, 0x01}, {0x31, 0x02}}},
        LenientCase{"AddressRecordsOfValueZeroHoldNoData",
                    ":020000040000FA\n:020000020000FC\n:0100400077\n:00000001FF\n",
                    {{0x40, 0x77}}},
        LenientCase{"StartAddressRecordsHoldNoData",
                    ":0400000300001234B3\n:04000005000000EF08\n:0100400077\n:00000001FF\n",
                    {{0x40, 0x77}}},
        LenientCase{"NothingAfterTheEndRecordIsRead",
                    ":0100000077\r\n:00000001FF\r\n:0180000011\r\n:zz\r\n",
                    {{0, 0x77}}},
        LenientCase{
            "AnEndRecordWithDataStillEnds", ":01000000AA55\r\n:02000001BBCC00\r\n", {{0, 0xAA}}},
        LenientCase{
            "AMissingChecksumIsNoError", ":0100040099\n:0100050088", {{4, 0x99}, {5, 0x88}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reorder, AByteAboveTheImageEndsTheRunAndLeavesTheFile) {
    TempDir dir;
    const std::string input =
        lines({hexRecord(0, {1}), hexRecord(0x7FFE, {1, 2, 3, 4}), kEndRecord});
    writeFile(dir / "prog.hex", input);
    ToolRun run = reorder({"prog"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kBanner + "Loading input file : prog.hex\n\nLoad address > buffer size\n");
    EXPECT_EQ(readFile(dir / "prog.hex"), input);
}

struct MalformedCase {
    const char* name;
    std::string input;
    unsigned line;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ReorderMalformed, IsReportedWithItsLineAndNothingIsWritten) {
    const MalformedCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.hex", c.input);
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string report = "\nMalformed record at line " + std::to_string(c.line) + "\n";
    EXPECT_TRUE(run.out.ends_with(report)) << run.out;
    EXPECT_FALSE(fs::exists(dir / "out.hex"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderMalformed,
    ::testing::Values(
        MalformedCase{"NoDigitsForTheAddress", ":0100000011EE\r\n:01G0000022DD\r\n:00000001FF", 2},
        MalformedCase{"ADataByteIsNotHex", "\r\n\r\n:04000000AAZZBBCC00\r\n:00000001FF", 3},
        MalformedCase{"TheFileEndsInsideTheData", ":0100000011EE\n:04000400AABB", 2},
        MalformedCase{"ALoneRecordMark", ":\n:00000001FF\n", 1},
        MalformedCase{"AColonInCommentText", "; made: today\n:00000001FF\n", 1},
        // A word count, as INHX16 has: twice the digits that a byte count announces.
        MalformedCase{"AWordCountRecord",
                      ":0100000011EE\n:040002003085008A3FFF3FFF3F\n:00000001FF\n", 2},
        MalformedCase{"AWordCountAddressRecord", ":020000040000FA\n:010000040000FB\n", 2},
        MalformedCase{"ACutLine", ":0A000000831686018312\n:00000001FF\n", 1},
        MalformedCase{"ACutAddressRecord", ":020000040\n:00000001FF\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reorder, AnExtendedAddressOtherThanZeroStopsItAndNothingIsWritten) {
    for (const char* address : {":020000040001F9", ":020000021000EC", ":02000004 1 0 E9"}) {
        TempDir dir;
        const std::string input =
            lines({hexRecord(0, {1, 2}), address, hexRecord(0, {3}), kEndRecord});
        writeFile(dir / "prog.hex", input);
        ToolRun run = reorder({"prog"}, dir.path());
        EXPECT_EQ(run.exitCode, 1) << address;
        EXPECT_TRUE(
            run.out.ends_with("\nExtended address record at line 2 puts data above 64 KB\n"))
            << run.out;
        EXPECT_EQ(readFile(dir / "prog.hex"), input) << address;
    }
}

// Assembled with gpasm in INHX16, whose counts and addresses are in words: REORDER works on
// bytes and must refuse the file, not keep half of every record.
TEST(Reorder, AnInhx16FileIsRefusedAndLeftAlone) {
    for (const char* name : {"eeprom84_16.hex", "eprom74_16.hex", "otp508_16.hex"}) {
        TempDir dir;
        const std::string input = readFile(fs::path(HEX_FIXTURES) / name);
        writeFile(dir / "prog.hex", input);
        ToolRun run = reorder({"prog.hex"}, dir.path());
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_TRUE(run.out.ends_with("\nMalformed record at line 1\n")) << name << run.out;
        EXPECT_EQ(readFile(dir / "prog.hex"), input) << name;
    }
}

TEST(Reorder, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    writeFile(dir / "prog.hex", lines({hexRecord(0x10, {1}), hexRecord(0, {2}), kEndRecord}));
    writeFile(dir / "copy.hex", "old\r\n");
    const auto privateToGroup =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(dir / "prog.hex", privateToGroup);
    fs::permissions(dir / "copy.hex", ownerOnly);

    ASSERT_EQ(reorder({"prog"}, dir.path()).exitCode, 0);
    ASSERT_EQ(reorder({"prog", "copy"}, dir.path()).exitCode, 0);
    EXPECT_EQ(fs::status(dir / "prog.hex").permissions(), privateToGroup);
    EXPECT_EQ(fs::status(dir / "copy.hex").permissions(), ownerOnly);
    EXPECT_EQ(readFile(dir / "copy.hex"), readFile(dir / "prog.hex"));
    std::vector<std::uint8_t> sorted(17, 0xFF);
    sorted.front() = 2;
    sorted.back() = 1;
    EXPECT_EQ(readFile(dir / "prog.hex"), lines({hexRecord(0, sorted)}) + kEndRecord);
}

TEST(Reorder, AnOutputNamedThroughALinkReplacesTheFileItPointsTo) {
    TempDir dir;
    fs::create_directory(dir / "keep");
    const std::string input = lines({hexRecord(0x21, {0x5A}), hexRecord(0x20, {0xA5}), kEndRecord});
    const std::string sorted = lines({hexRecord(0x20, {0xA5, 0x5A})}) + kEndRecord;
    writeFile(dir / "keep" / "prog.hex", input);
    writeFile(dir / "keep" / "out.hex", "old\r\n");
    // A relative link into a folder, and a link to that link.
    fs::create_symlink("keep/prog.hex", dir / "prog.hex");
    fs::create_symlink("keep/out.hex", dir / "first.hex");
    fs::create_symlink("first.hex", dir / "out.hex");

    ASSERT_EQ(reorder({"prog", "out"}, dir.path()).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "out.hex"));
    EXPECT_TRUE(fs::is_symlink(dir / "first.hex"));
    EXPECT_EQ(readFile(dir / "keep" / "out.hex"), sorted);

    // The input rewritten in place through its link.
    ASSERT_EQ(reorder({"prog"}, dir.path()).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "prog.hex"));
    EXPECT_EQ(readFile(dir / "keep" / "prog.hex"), sorted);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "keep")) ++entries;
    EXPECT_EQ(entries, 2u) << "nothing is left beside the files";
}

TEST(Reorder, LinksThatGoRoundInCirclesAreReported) {
    TempDir dir;
    writeFile(dir / "in.hex", lines({hexRecord(0, {1}), kEndRecord}));
    fs::create_symlink("b.hex", dir / "a.hex");
    fs::create_symlink("a.hex", dir / "b.hex");
    ToolRun run = reorder({"in", "a"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "\n\nUnable to create output file : Too many levels of symbolic links\n");
    EXPECT_TRUE(fs::is_symlink(dir / "a.hex"));
}

struct NameCase {
    const char* name;
    std::vector<std::string> existing;  // files that hold the input, made before the run
    std::vector<std::string> arguments;
    std::string read;     // name shown as read
    std::string written;  // name of the file that must hold the result
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReorderNames, GetTheDefaultExtensionOnlyWithoutAnyDot) {
    const NameCase& c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "sub.d");
    const std::string input = lines({hexRecord(0x21, {0x5A}), hexRecord(0x20, {0xA5}), kEndRecord});
    for (const std::string& name : c.existing) writeFile(dir / name, input);
    ToolRun run = reorder(c.arguments, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Loading input file : " + c.read + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Writing output file: " + c.written + "\n"), std::string::npos);
    EXPECT_EQ(readFile(dir / c.written), lines({hexRecord(0x20, {0xA5, 0x5A})}) + kEndRecord);
    // Nothing but the given files and the output appears in the folder.
    std::size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) ++entries;
    }
    EXPECT_EQ(entries, c.existing.size() + (c.read == c.written ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderNames,
    ::testing::Values(
        NameCase{"BareNameIsOverwritten", {"prog.hex"}, {"prog"}, "prog.hex", "prog.hex"},
        NameCase{"BothNamesBare", {"prog.hex"}, {"prog", "out"}, "prog.hex", "out.hex"},
        NameCase{"OwnExtensionsKept", {"prog.dat"}, {"prog.dat", "out.x"}, "prog.dat", "out.x"},
        NameCase{"DotInTheFolderPart", {"sub.d/prog"}, {"sub.d/prog"}, "sub.d/prog", "sub.d/prog"},
        NameCase{"DotOfTheCurrentFolder", {"prog"}, {"./prog", "./out"}, "./prog", "./out"},
        NameCase{"SelfAsOutputGiven", {"prog.hex"}, {"prog.hex", "prog"}, "prog.hex", "prog.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reorder, AMissingInputIsReportedWithTheSystemText) {
    TempDir dir;
    writeFile(dir / "prog", lines({kEndRecord}));  // no ".hex": not the file that is looked for
    ToolRun run = reorder({"prog"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "Unable to open input file prog.hex: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "prog.hex"));
}

TEST(Reorder, AFolderAsInputCannotBeOpened) {
    TempDir dir;
    fs::create_directory(dir / "prog.hex");
    ToolRun run = reorder({"prog", "out"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Unable to open input file prog.hex: Is a directory\n");
    EXPECT_FALSE(fs::exists(dir / "out.hex"));
}

TEST(Reorder, AnOutputThatCannotBeCreatedIsReported) {
    TempDir dir;
    writeFile(dir / "in.hex", lines({hexRecord(0, {1}), kEndRecord}));
    ToolRun run = reorder({"in.hex", "missing/out.hex"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.ends_with("\rLoad Address range : 0000h -> 0000h")) << run.out;
    EXPECT_EQ(run.err, "\n\nUnable to create output file : No such file or directory\n");
}

TEST(Reorder, AFailedWriteIsReportedAndKeepsTheOldFile) {
    TempDir dir;
    std::vector<std::string> records;
    for (unsigned a = 0; a < 0x1000; a += 16) records.push_back(hexRecord(a, patternBytes(a, 16)));
    const std::string input = lines(records) + kEndRecord + "\r\n";
    writeFile(dir / "in.hex", input);
    // The output outgrows a 4 KB limit on written files, as on a full disk; the input is its own
    // output, so a write in place would lose it.
    ToolRun run = runTool(REORDER_EXE, {"in.hex"}, dir.path(), 4096);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "\n\nUnable to write output file : File too large\n");
    EXPECT_EQ(readFile(dir / "in.hex"), input);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// The same on a file system that is really full: a small one of its own, mounted in a child
// process where the test may do that (a mount namespace of its own, so nothing stays mounted).
TEST(Reorder, AFullDiskIsReportedAndKeepsTheOldFile) {
    constexpr int kCannotMount = 77;
    TempDir dir;
    const std::string input = shuffledImage(0x33);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            ::_exit(kCannotMount);
        }
        writeFile(dir / "in.hex", input);
        // What is left is less than the output needs.
        const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(256 * 1024 - input.size() - 16 * 1024, 'f');
        if (::write(fd, block.data(), block.size()) < 0) ::_exit(2);
        ::close(fd);
        ToolRun run = reorder({"in.hex"}, dir.path());
        if (run.exitCode != 1) ::_exit(3);
        if (run.err != "\n\nUnable to write output file : No space left on device\n") ::_exit(4);
        if (readFile(dir / "in.hex") != input) ::_exit(5);
        if (entries(dir.path()) != std::set<std::string>{"in.hex", "filler"}) ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed (see the test)";
}

// What holds no record (an assembler source named by a slip of the tab key) or a line longer than
// any record is refused before anything is written, least of all over the input itself.
TEST(Reorder, AnInputThatIsNotHexIsRefusedAndLeftWhole) {
    struct Case {
        const char* name;
        std::string file;
        std::string input;
        std::string report;
    };
    const std::string tooLong = lines({hexRecord(0, {1}), std::string(522, '0'), kEndRecord});
    const Case cases[] = {
        {"an empty file", "x.asm", "", "\nNo HEX record in the input file\n"},
        {"a source file", "x.asm", "\tlist p=16f84\r\nstart\tgoto start\r\n\tend\r\n",
         "\nNo HEX record in the input file\n"},
        {"a line one character too long", "in.hex", tooLong,
         "\nLine 2 is longer than any HEX record (521 characters)\n"},
        {"a long line without a line end", "in.hex", std::string(200000, 'x'),
         "\nLine 1 is longer than any HEX record (521 characters)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / c.file, c.input);
        ToolRun run = reorder({c.file}, dir.path());
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.out.ends_with(c.report)) << c.name << ": " << run.out;
        EXPECT_EQ(readFile(dir / c.file), c.input) << c.name;
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{c.file}) << c.name;
    }
}

TEST(Reorder, TheLongestRecordIsRead) {
    std::vector<std::uint8_t> data = patternBytes(0x100, 255);
    const std::string longest = hexRecord(0x100, data);
    ASSERT_EQ(longest.size(), 521u);
    TempDir dir;
    writeFile(dir / "in.hex", lines({longest, kEndRecord}));
    ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Load Address range : 0100h -> 01FEh"), std::string::npos) << run.out;
}

// The output is replaced only when it is a regular file that may be written; root included, a
// file made read-only is kept.
TEST(Reorder, AnOutputThatIsNoWritableRegularFileIsRefused) {
    struct Case {
        const char* name;
        std::string reason;
    };
    const Case cases[] = {{"folder", "Is a directory"},
                          {"fifo", "Is a FIFO, not a regular file"},
                          {"device", "Is a device, not a regular file"},
                          {"read-only", "Is read-only"}};
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "in.hex", lines({hexRecord(0, {1}), kEndRecord}));
        const fs::path out = dir / "out.hex";
        const std::string kind = c.name;
        if (kind == "folder") fs::create_directory(out);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
        }
        if (kind == "device" && ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            // Without the right to make a device node: a link to one, which such a user cannot
            // replace even if the check failed.
            fs::create_symlink("/dev/null", out);
        }
        if (kind == "read-only") {
            writeFile(out, "old\r\n");
            fs::permissions(out, fs::perms::owner_read | fs::perms::group_read);
        }
        const auto before = fs::status(out).type();
        ToolRun run = reorder({"in.hex", "out.hex"}, dir.path());
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err, "\n\nUnable to create output file : " + c.reason + "\n") << c.name;
        EXPECT_EQ(fs::status(out).type(), before) << c.name;
        if (kind == "read-only") {
            EXPECT_EQ(readFile(out), "old\r\n");
        }
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"in.hex", "out.hex"})) << c.name;
    }
}

// Two runs into one output at the same time: each writes a temporary file of its own, so the
// output is always the whole result of one of them, never a mixture.
TEST(Reorder, TwoRunsIntoOneOutputNeverMix) {
    TempDir dir;
    writeFile(dir / "a.hex", shuffledImage(0x00));
    writeFile(dir / "b.hex", shuffledImage(0xFF));
    ASSERT_EQ(reorder({"a.hex", "a.sorted"}, dir.path()).exitCode, 0);
    ASSERT_EQ(reorder({"b.hex", "b.sorted"}, dir.path()).exitCode, 0);
    const std::string sortedA = readFile(dir / "a.sorted");
    const std::string sortedB = readFile(dir / "b.sorted");
    ASSERT_NE(sortedA, sortedB);
    const std::set<std::string> files = {"a.hex", "b.hex", "a.sorted", "b.sorted", "out.hex"};
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const int first = startTool(REORDER_EXE, {"a.hex", "out.hex"}, dir.path());
        const int second = startTool(REORDER_EXE, {"b.hex", "out.hex"}, dir.path());
        const int firstStatus = waitForTool(first);
        const int secondStatus = waitForTool(second);
        ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << round;
        ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << round;
        const std::string out = readFile(dir / "out.hex");
        ASSERT_TRUE(out == sortedA || out == sortedB) << "round " << round << ": a mixture";
        ASSERT_EQ(entries(dir.path()), files) << round;
    }
}

// A signal while the output is written removes the temporary file, and the old output stays.
TEST(Reorder, ASignalWhileTheOutputIsWrittenLeavesNoTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        writeFile(dir / "in.hex", shuffledImage(0x5A));
        writeFile(dir / "out.hex", "old\r\n");
        // A full pipe as standard output holds the program at its first output, which it flushes
        // once the temporary file exists.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        const char block[4096] = {};
        while (::write(pipeEnds[1], block, sizeof block) > 0) {
        }
        while (::write(pipeEnds[1], block, 1) == 1) {
        }
        ::fcntl(pipeEnds[1], F_SETFL, 0);
        const int pid = startTool(REORDER_EXE, {"in.hex", "out.hex"}, dir.path(), pipeEnds[1]);
        ::close(pipeEnds[1]);

        auto tempExists = [&] {
            for (const std::string& name : entries(dir.path()))
                if (name.starts_with("out.hex.reorder-")) return true;
            return false;
        };
        // Waits for the state, with a limit only so that a fault fails instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        bool ended = false;
        while (!tempExists() && !ended && std::chrono::steady_clock::now() < giveUp) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(ended) << "the program ended before it was held";
        ASSERT_TRUE(tempExists()) << sig;
        ::kill(pid, sig);
        status = waitForTool(pid);
        ::close(pipeEnds[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"in.hex", "out.hex"})) << sig;
        EXPECT_EQ(readFile(dir / "out.hex"), "old\r\n") << sig;
    }
}

}  // namespace
}  // namespace tools_test

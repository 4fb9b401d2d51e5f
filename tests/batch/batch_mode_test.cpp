// Batch mode as a script sees it: the exit code, the lines on standard error and what the
// simulated part holds afterwards. The program runs as a child process from a folder of its own
// (the program, DEVICE.INI and the settings file beside it); the simulated part is kept in a
// file between runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "tests/device_id_catalogue.h"

namespace {

namespace fs = std::filesystem;

using tolmak::batch_test::ChildRun;
using tolmak::batch_test::linesOf;
using tolmak::batch_test::readFile;
using tolmak::batch_test::writeFile;

// One INHX8M data record (byte address, bytes) with its checksum.
std::string hexRecord(unsigned byteAddress, const std::vector<unsigned>& bytes) {
    char buffer[16];
    unsigned sum = static_cast<unsigned>(bytes.size()) + (byteAddress >> 8) + (byteAddress & 0xFF);
    std::snprintf(buffer, sizeof buffer, ":%02X%04X00", static_cast<unsigned>(bytes.size()),
                  byteAddress);
    std::string line = buffer;
    for (unsigned b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        line += buffer;
        sum += b;
    }
    std::snprintf(buffer, sizeof buffer, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buffer + "\r\n";
}

// The word contents of an INHX8M file by word address, blank words left out: program memory,
// the configuration word at 2007h and the EEPROM bytes from 2100h.
std::map<unsigned, unsigned> wordsOf(const fs::path& file) {
    std::map<unsigned, unsigned> words;
    for (const std::string& line : linesOf(readFile(file))) {
        if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
        const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
        for (unsigned i = 0; i + 1 < count; i += 2) {
            const unsigned low = std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16);
            const unsigned high = std::stoul(line.substr(11 + 2 * i, 2), nullptr, 16);
            const unsigned w = (address + i) / 2, value = high * 256 + low;
            const bool id = w >= 0x2000 && w < 0x2004;
            const bool blank = w >= 0x2100 ? value == 0xFF : value == 0x3FFF;
            if (!id && !blank) words[w] = value;
        }
    }
    return words;
}

class BatchMode : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tolmak-batch-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(CATALOGUE_PATH, folder_ / "DEVICE.INI");
        fs::copy_file(fs::path(FIXTURES_PATH) / "eeprom84_8.hex", work("blink.hex"));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path work(const std::string& name) const { return folder_ / "work" / name; }

    // Runs the program in the work folder with the simulated programmer on LPT1 on the virtual
    // clock and the part kept in a file; more variables may be given as NAME=value. The run fails
    // the test on any rule that the simulator's report says the program broke.
    ChildRun run(const std::string& arguments, const std::string& environment = "") const {
        const fs::path out = folder_ / "stdout", err = folder_ / "stderr";
        const fs::path report = folder_ / "sim-report.txt";
        fs::remove(report);
        const std::string command =
            "cd '" + (folder_ / "work").string() + "' && env -u TOLMAK_LPT2 -u TOLMAK_LPT3 " +
            "TOLMAK_LPT1=" + port_ + " TOLMAK_SIM_STORE=part.txt TOLMAK_SIM_TRACE='" +
            report.string() + "' " + environment + " '" + (folder_ / "tolmak").string() + "' " +
            arguments + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        ChildRun result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        // 126 and 127: the shell could not run the program at all; say why.
        if (result.exitCode == 126 || result.exitCode == 127)
            ADD_FAILURE() << arguments << ": the program did not run: " << result.err;
        for (const std::string& line : linesOf(readFile(report)))
            if (line.starts_with("broken:"))
                ADD_FAILURE() << arguments << ": simulated part: " << line;
        return result;
    }

    fs::path folder_;
    std::string port_ = "sim,virtual";
    static inline int counter_ = 0;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The same part with no journal: one line of two sentences, naming the option that gives the
// value, and nothing erased.
TEST_F(BatchMode, ALostCalibrationWithoutAJournalIsRefusedNamingOsccal) {
    writeFile(work("f675.hex"), ":020000000028D6\n:00000001FF\n");
    std::string store = "PIC12F675\n3fff\n3fff 3fff 3fff 3fff\n400\n";
    for (int a = 0; a < 1024; ++a)
        store += std::string(a == 0 ? "123" : "3fff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n80\n";
    for (int a = 0; a < 128; ++a) store += std::string("ff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n3fff 3fff\n";
    writeFile(work("part.txt"), store);
    const std::string state = "XDG_STATE_HOME='" + (folder_ / "no-state").string() + "'";
    const ChildRun refused = run("--device PIC12F675 --program f675.hex", state);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_TRUE(has(refused.err,
                    "Error: Oscillator calibration lost: last word 3FFFh is no RETLW. "
                    "Give it with --osccal.\n"))
        << refused.err;
    EXPECT_TRUE(has(readFile(work("part.txt")), "\n123 3fff")) << "nothing erased";
}

// A PIC12F675 whose calibration an interrupted erase took, and a journal that holds its values
// from before: Program is refused, the line naming the saved value and the option; with
// --osccal saved (and --quiet, which holds back no value given in the part's place) it goes in,
// bandgap bits too.
TEST_F(BatchMode, ALostCalibrationIsRefusedNamingTheJournalsValueAndOsccalSavedTakesIt) {
    writeFile(work("f675.hex"), ":020000000028D6\n:00000001FF\n");
    std::string store = "PIC12F675\n3fff\n3fff 3fff 3fff 3fff\n400\n";
    // The first word shows whether the part was erased.
    for (int a = 0; a < 1024; ++a)
        store += std::string(a == 0 ? "123" : "3fff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n80\n";
    for (int a = 0; a < 128; ++a) store += std::string("ff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n3fff 3fff\n";
    writeFile(work("part.txt"), store);
    auto storedValues = [&] {
        std::istringstream part(readFile(work("part.txt")));
        return std::vector<std::string>{std::istream_iterator<std::string>(part), {}};
    };
    fs::create_directories(folder_ / "state" / "tolmak");
    writeFile(folder_ / "state" / "tolmak" / "calibration.log",
              "2027-01-02T10:00:00Z device=PIC12F675 id=0FC0 osccal=3458 bg=01\r\n");
    const std::string state = "XDG_STATE_HOME='" + (folder_ / "state").string() + "'";

    const ChildRun refused = run("--device PIC12F675 --program f675.hex", state);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_TRUE(has(refused.err,
                    "Error: Oscillator calibration lost: last word 3FFFh is no RETLW. Saved "
                    "3458h BG 01 of 2027-01-02 10:00 UTC: --osccal saved takes it.\n"))
        << refused.err;
    ASSERT_GT(storedValues().size(), 7u + 1024u);
    EXPECT_EQ(storedValues()[7], "123") << "nothing erased";

    const ChildRun taken =
        run("--device PIC12F675 --program f675.hex --osccal saved --quiet", state);
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_TRUE(has(taken.err, "the saved 3458h goes in its place")) << taken.err;
    const auto values = storedValues();
    ASSERT_GT(values.size(), 7u + 1024u);
    EXPECT_EQ(values[7 + 1023], "3458");
    EXPECT_EQ(std::stoi(values[1], nullptr, 16) & 0x3000, 0x1000) << values[1];
    // The journal now holds the lost part's read too, after the saved line.
    const auto journal = linesOf(readFile(folder_ / "state" / "tolmak" / "calibration.log"));
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_TRUE(has(journal[1], " device=PIC12F675 id=0FC3 osccal=3FFF bg=11")) << journal[1];
}

// On the real clock on purpose: the program's own waits, not the virtual clock's, time a whole
// Program and Read once.
TEST_F(BatchMode, ProgramThenReadGivesTheSameDataAndShowsNoProgressOffATerminal) {
    port_ = "sim";
    const ChildRun program = run("--device PIC16F84 --program blink.hex");
    EXPECT_EQ(program.exitCode, 0) << program.err;
    EXPECT_TRUE(has(program.err, "Total time")) << program.err;
    EXPECT_FALSE(has(program.err, "Programming ...")) << "no progress when stderr is a file";

    const ChildRun read = run("--device PIC16F84 --read back.hex");
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const auto written = wordsOf(work("blink.hex"));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(wordsOf(work("back.hex")), written);
    EXPECT_EQ(linesOf(read.err).size(), 1u) << "a read reports only what it did: " << read.err;
}

TEST_F(BatchMode, VerifyOfAnotherFileExitsOneAndListsEveryDifference) {
    ASSERT_EQ(run("--device PIC16F84 --program blink.hex").exitCode, 0);
    // Word 0 differs; words 1 to 4 of the part are not in this file, so they differ from blank.
    writeFile(work("other.hex"),
              hexRecord(0, {0x00, 0x30}) + hexRecord(0x400E, {0xF1, 0x3F}) + ":00000001FF\r\n");
    const ChildRun verify = run("--device PIC16F84 --verify other.hex");
    EXPECT_EQ(verify.exitCode, 1);
    const auto lines = linesOf(verify.err);
    const std::vector<std::string> expected = {"Errors:",
                                               "  address 000, wanted 3000, read 1683",
                                               "  address 001, wanted 3FFF, read 0186",
                                               "  address 002, wanted 3FFF, read 1283",
                                               "  address 003, wanted 3FFF, read 0A86",
                                               "  address 004, wanted 3FFF, read 2803"};
    EXPECT_EQ(lines, expected) << verify.err;
    EXPECT_EQ(run("--device PIC16F84 --verify blink.hex").exitCode, 0);
}

// Straight after a good Program the verify passes, whatever the file says of the bits the part
// keeps as the factory set them: the bandgap bits of the PIC12F629 family. So does a verify of a
// factory-fresh PIC14000 (its calibration area unprotected, so it is not programmed here) against
// a file that says nothing of its bits 6 and 1 and its calibration protection.
TEST_F(BatchMode, VerifyPassesWhateverTheFileSaysOfTheBitsThePartKeeps) {
    const struct {
        const char* device;
        unsigned config;
        bool programFirst;
    } cases[] = {{"PIC12F629", 0x3F84, true},
                 {"PIC12F675", 0x3FFF, true},
                 {"PIC16F676", 0x0F94, true},
                 {"PIC14000", 0x3FFF, false}};
    for (const auto& c : cases) {
        fs::remove(work("part.txt"));
        const std::string words = c.programFirst ? hexRecord(0, {0x83, 0x16, 0x86, 0x01}) : "";
        writeFile(work("kept.hex"),
                  words + hexRecord(0x400E, {c.config & 0xFF, c.config >> 8}) + ":00000001FF\r\n");
        const std::string device = std::string("--device ") + c.device + " ";
        if (c.programFirst) {
            const ChildRun program = run(device + "--program kept.hex");
            ASSERT_EQ(program.exitCode, 0) << c.device << ": " << program.err;
        }
        const ChildRun verify = run(device + "--verify kept.hex");
        EXPECT_EQ(verify.exitCode, 0) << c.device << ": " << verify.err;
    }
}

// The second configuration word at 2008h is verified too: a file whose 2008h word the part does
// not hold fails, naming the word.
TEST_F(BatchMode, VerifyComparesTheSecondConfigurationWord) {
    const std::string words = hexRecord(0, {0x83, 0x16}) + hexRecord(0x400E, {0x18, 0x3F});
    writeFile(work("first.hex"), words + hexRecord(0x4010, {0xFC, 0x3F}) + ":00000001FF\r\n");
    writeFile(work("second.hex"), words + hexRecord(0x4010, {0xFE, 0x3F}) + ":00000001FF\r\n");
    ASSERT_EQ(run("--device PIC16F88 --program first.hex").exitCode, 0);
    EXPECT_EQ(run("--device PIC16F88 --verify first.hex").exitCode, 0);
    const ChildRun differs = run("--device PIC16F88 --verify second.hex");
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_TRUE(has(differs.err,
                    "Configuration word 2008h differs: 3FFE in the file, 0000 in the "
                    "device"))
        << differs.err;
}

TEST_F(BatchMode, BlankCheckFailsOnAProgrammedPartAndPassesAfterErase) {
    ASSERT_EQ(run("--device PIC16F84 --program blink.hex").exitCode, 0);
    const ChildRun notBlank = run("--device PIC16F84 --blank-check");
    EXPECT_EQ(notBlank.exitCode, 1);
    EXPECT_TRUE(has(notBlank.err, "Device not Blank")) << notBlank.err;
    const ChildRun erase = run("--device PIC16F84 --erase");
    EXPECT_EQ(erase.exitCode, 0) << erase.err;
    const ChildRun blank = run("--device PIC16F84 --blank-check");
    EXPECT_EQ(blank.exitCode, 0);
    EXPECT_EQ(linesOf(blank.err).front(), "Info: Device Blank") << blank.err;
}

// --erase runs where the family can be erased (the EEPROM parts and every flash family) and is
// refused, with the part untouched, where it cannot.
TEST_F(BatchMode, EraseRunsExactlyOnTheFamiliesThatCanBeErased) {
    const struct {
        const char* device;
        int exitCode;
    } cases[] = {{"PIC16F84", 0},  {"PIC12F675", 0}, {"PIC16F628A", 0}, {"PIC16F88", 0},
                 {"PIC16F690", 0}, {"PIC16C61", 2},  {"PIC12C508", 2}};
    for (const auto& c : cases) {
        const ChildRun erase = run(std::string("--device ") + c.device + " --erase");
        EXPECT_EQ(erase.exitCode, c.exitCode) << c.device << ": " << erase.err;
        EXPECT_EQ(has(erase.err, "erased and blank"), c.exitCode == 0) << c.device << erase.err;
    }
}

TEST_F(BatchMode, SerialNumbersComeFromSnIniOnlyWithSerialAndAdvanceEachRun) {
    ASSERT_EQ(run("--device PIC16F84 --program blink.hex").exitCode, 0);
    EXPECT_FALSE(fs::exists(work("SN.INI"))) << "without --serial SN.INI is left alone";

    // Serial number 7, two bytes from word 10h.
    writeFile(work("SN.INI"), "SerialNumber= 7 \r\nStartLocation= 16 \r\nLenght= 2 \r\n");
    std::vector<unsigned> seen;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(run("--device PIC16F84 --serial --program blink.hex").exitCode, 0);
        ASSERT_EQ(run("--device PIC16F84 --read back.hex").exitCode, 0);
        const auto words = wordsOf(work("back.hex"));
        ASSERT_TRUE(words.count(0x10) && words.count(0x11));
        EXPECT_EQ(words.at(0x11), 0x3400u);
        seen.push_back(words.at(0x10));
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{0x3407, 0x3408}));
    EXPECT_TRUE(has(readFile(work("SN.INI")), "SerialNumber= 9 "));
}

TEST_F(BatchMode, CodeProtectionOnAWindowedPartNeedsYes) {
    // Two words and the configuration word 3FE1h (CP0 programmed) for a part whose catalogue
    // line asks before code protection.
    writeFile(work("protected.hex"), hexRecord(0, {0x83, 0x16, 0x86, 0x01}) +
                                         hexRecord(0x400E, {0xE1, 0x3F}) + ":00000001FF\r\n");
    const ChildRun refused = run("--device PIC16C61 --program protected.hex");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "Code protect is On: give --yes to program a code-protected part\n");
    const ChildRun consented = run("--device PIC16C61 --yes --program protected.hex");
    EXPECT_EQ(consented.exitCode, 0) << consented.err;
    EXPECT_TRUE(has(consented.err, "Total time")) << consented.err;
}

// Once code protection is on, an older part's configuration word reads back as written in its
// low 7 bits only, and its program memory reads scrambled, so the verify fails on the memory.
// The configuration word is compared on the bits that still read back: it agrees with the file
// that protected the part and differs from one whose low bits differ.
TEST_F(BatchMode, VerifyOfAProtectedPartComparesTheBitsThatStillReadBack) {
    const std::string words = hexRecord(0, {0x83, 0x16, 0x86, 0x01});
    // 3FCB: the CP pair at bits 5:4 programmed (all memory protected), the HS oscillator.
    writeFile(work("protected.hex"), words + hexRecord(0x400E, {0xCB, 0x3F}) + ":00000001FF\r\n");
    // 3FCA: the same but the XT oscillator, a difference in the low bits.
    writeFile(work("other.hex"), words + hexRecord(0x400E, {0xCA, 0x3F}) + ":00000001FF\r\n");
    ASSERT_EQ(run("--device PIC16F877 --yes --program protected.hex").exitCode, 0);
    const ChildRun same = run("--device PIC16F877 --verify protected.hex");
    EXPECT_EQ(same.exitCode, 1) << same.err;
    EXPECT_TRUE(has(same.err, "Errors:")) << same.err;
    EXPECT_FALSE(has(same.err, "Configuration word differs")) << same.err;
    const ChildRun other = run("--device PIC16F877 --verify other.hex");
    EXPECT_EQ(other.exitCode, 1) << other.err;
    EXPECT_TRUE(has(other.err, "Configuration word differs: 3FCA in the file, 004B in the device"))
        << other.err;
}

TEST_F(BatchMode, RefusalsAndUsageErrorsExitTwoWithOneLine) {
    writeFile(work("bad.hex"), ":0A0000008316860183\r\n");
    struct Case {
        std::string arguments, reason;
    } cases[] = {
        {"--quiet", "give one action"},
        {"--erase --blank-check", "only one action"},
        {"--bogus", "--bogus"},
        {"--device NOPE --blank-check", "unknown device NOPE"},
        {"--hextype 9 --blank-check", "8 or 16"},
        {"--no-verify --blank-check", "--program"},
        {"--port lpt7 --blank-check", "names no port"},
        {"--program missing.hex", "missing.hex: no such file"},
        {"--fuses 0x4000 --device PIC16F84", "wider than the configuration word"},
        {"--device PIC12C508 --erase", "no EEPROM data memory"},
    };
    for (const Case& c : cases) {
        const ChildRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_EQ(linesOf(r.err).size(), 1u) << c.arguments << ": " << r.err;
        EXPECT_TRUE(has(r.err, "tolmak: ") && has(r.err, c.reason)) << c.arguments << ": " << r.err;
    }
    // The reader's own message, then why nothing was done.
    const ChildRun bad = run("--program bad.hex");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "Error: Bad Hex file\ntolmak: bad.hex was not loaded\n");
    // A part this programmer cannot program is refused by the command itself.
    const ChildRun family3 = run("--device PIC16C54 --blank-check");
    EXPECT_EQ(family3.exitCode, 2);
    EXPECT_TRUE(has(family3.err, "Sorry, for this device")) << family3.err;
}

TEST_F(BatchMode, AMissingOrSilentProgrammerExitsThree) {
    const ChildRun missing = run("--port /dev/parport9 --blank-check");
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(has(missing.err, "/dev/parport9")) << missing.err;
    const ChildRun stuck = run("--blank-check", "TOLMAK_LPT1=sim,virtual,stuck=low");
    EXPECT_EQ(stuck.exitCode, 3);
    EXPECT_TRUE(has(stuck.err, "Hardware Fault")) << stuck.err;
}

TEST_F(BatchMode, TheSettingsFileGivesTheWiringAndIsNeverWritten) {
    // A settings file that the full-screen program would complete and rewrite (it ends early),
    // with the data-in bit on the wrong status line: the hardware check must fail.
    const std::string settings =
        "[TOLMAK]\r\nversion= 362 \r\ndevice=PIC16F84\r\nFuses= 16383 \r\nID0= 0 \r\nID1= 0 \r\n"
        "ID2= 0 \r\nID3= 0 \r\nProgramExtension=hex\r\nDataExtension=hex\r\n"
        "LastUsedProgFile=\r\nLastUsedDataFile=\r\n\r\n[SETTINGS]\r\nHextype= 8 \r\n"
        "SaveOnExit=On\r\nShowProgWindow=On\r\nShowDataWindow=On\r\nIDType= 1 \r\n"
        "ProgramID=Off\r\nAutoVerify=On\r\nAutoFileLoad=Off\r\nShowPositionWindow=On\r\n"
        "OpenFileType= 0 \r\nBlankCheckAfterErase=On\r\nColours=On\r\n\r\n[HARDWARE]\r\n"
        "LptPort= 1 \r\nClkHi= 0 \r\nClkLo= 2 \r\nOutHi= 0 \r\nOutLo= 1 \r\nVddOn= 4 \r\n"
        "VddOff= 0 \r\nVppOn= 8 \r\nVppOff= 0 \r\nVppOn2= 16 \r\nVppOff2= 0 \r\nDataIn= 32 \r\n";
    writeFile(folder_ / "TOLMAK.INI", settings);
    const ChildRun r = run("--blank-check");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(has(r.err, "Hardware Fault")) << r.err;
    EXPECT_EQ(run("--list-devices").exitCode, 0);
    EXPECT_EQ(readFile(folder_ / "TOLMAK.INI"), settings);
    // Without a settings file none is created either, and the remembered device is the default.
    fs::remove(folder_ / "TOLMAK.INI");
    EXPECT_EQ(run("--program blink.hex").exitCode, 0);
    EXPECT_FALSE(fs::exists(folder_ / "TOLMAK.INI"));
}

// The speed check reads a programmed part at shorter and shorter steps and prints the settings
// line that keeps its result; the settings file is never written. A clean board reads right at
// the documented times themselves, a slow one needs a longer step; the part is only read.
TEST_F(BatchMode, SpeedTestPrintsTheLineToKeepAndWritesNothing) {
    ASSERT_EQ(run("--device PIC16F84 --program blink.hex").exitCode, 0);
    const std::string part = readFile(work("part.txt"));
    ASSERT_FALSE(part.empty());

    const ChildRun clean = run("--device PIC16F84 --speed-test");
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "SpeedTest= 0 \n");
    EXPECT_TRUE(has(clean.err, "as line 50 of TOLMAK.INI")) << clean.err;

    const ChildRun slow =
        run("--device PIC16F84 --speed-test", "TOLMAK_LPT1=sim,virtual,edges=3000");
    EXPECT_EQ(slow.exitCode, 0) << slow.err;
    ASSERT_TRUE(slow.out.starts_with("SpeedTest= ")) << slow.out;
    const int step = std::stoi(slow.out.substr(11));
    // The clock's two phases (twice the documented 100 ns and the step) must outlast the board.
    EXPECT_GE(2 * (100 + step) + 500, 3000 + 80) << slow.out;
    EXPECT_LT(step, 3000) << slow.out;

    EXPECT_EQ(readFile(work("part.txt")), part);
    EXPECT_FALSE(fs::exists(folder_ / "TOLMAK.INI"));
    EXPECT_TRUE(has(run("--help").out, "--speed-test"));

    // An erased part without a device ID cannot show a timing fault: no result, exit 1.
    ASSERT_EQ(run("--device PIC16F84 --erase").exitCode, 0);
    const ChildRun blank = run("--device PIC16F84 --speed-test");
    EXPECT_EQ(blank.exitCode, 1) << blank.err;
    EXPECT_EQ(blank.out, "");
    EXPECT_TRUE(has(blank.err, "The part reads blank")) << blank.err;
}

// The kept result of a speed check (line 50 of the settings file) is the timing of a batch run: on
// a board whose lines are 3 us late the documented times themselves read wrong (the verify
// fails), the step the check keeps there reads right, and so does the profile's timing without
// the line.
TEST_F(BatchMode, TheSettingsFilesSpeedTestLineTimesTheRun) {
    const std::string settings =
        "[TOLMAK]\r\nversion= 362 \r\ndevice=PIC16F84\r\nFuses= 16383 \r\nID0= 0 \r\nID1= 0 \r\n"
        "ID2= 0 \r\nID3= 0 \r\nProgramExtension=hex\r\nDataExtension=hex\r\n"
        "LastUsedProgFile=\r\nLastUsedDataFile=\r\n\r\n[SETTINGS]\r\nHextype= 8 \r\n"
        "SaveOnExit=On\r\nShowProgWindow=On\r\nShowDataWindow=On\r\nIDType= 1 \r\n"
        "ProgramID=Off\r\nAutoVerify=On\r\nAutoFileLoad=Off\r\nShowPositionWindow=On\r\n"
        "OpenFileType= 0 \r\nBlankCheckAfterErase=On\r\nColours=On\r\n\r\n[HARDWARE]\r\n"
        "LptPort= 1 \r\nClkHi= 0 \r\nClkLo= 2 \r\nOutHi= 0 \r\nOutLo= 1 \r\nVddOn= 4 \r\n"
        "VddOff= 0 \r\nVppOn= 8 \r\nVppOff= 0 \r\nVppOn2= 16 \r\nVppOff2= 0 \r\nDataIn= 64 \r\n"
        "Dneg= 1 \r\nAutoAdjustment=On\r\nProgDelay= 7 \r\n\r\n"
        ";You should increase ProgDelay value to slow down the programmer,\r\n"
        ";in case you get some error messages. (range: 0 to 32767)\r\n"
        ";For automatic adjustment turn AutoAdjustment=On.\r\nOscCal=\r\nLogFile=\r\n";
    const std::string slow = "TOLMAK_LPT1=sim,virtual,edges=3000";
    ASSERT_EQ(run("--device PIC16F84 --program blink.hex", slow).exitCode, 0);
    const ChildRun check = run("--device PIC16F84 --speed-test", slow);
    ASSERT_EQ(check.exitCode, 0) << check.err;
    const std::string kept = check.out.substr(0, check.out.find('\n'));
    const struct {
        std::string line;
        int exitCode;
    } cases[] = {{"", 0}, {"SpeedTest= 0 ", 1}, {kept, 0}};
    for (const auto& c : cases) {
        const std::string file = settings + (c.line.empty() ? "" : c.line + "\r\n");
        writeFile(folder_ / "TOLMAK.INI", file);
        const ChildRun verify = run("--device PIC16F84 --verify blink.hex", slow);
        EXPECT_EQ(verify.exitCode, c.exitCode) << c.line << ": " << verify.err;
        EXPECT_EQ(readFile(folder_ / "TOLMAK.INI"), file);
    }
}

TEST_F(BatchMode, ListDevicesHelpAndVersionAnswerOnStandardOutput) {
    const ChildRun list = run("--list-devices");
    EXPECT_EQ(list.exitCode, 0);
    const auto names = linesOf(list.out);
    EXPECT_NE(std::find(names.begin(), names.end(), "PIC16F84A"), names.end()) << list.out;
    const ChildRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part :
         {"--program FILE", "--fuses FILE|0xWORD", "Exit codes:", "3  the programmer was not found",
          "virtual (its virtual clock)", "with --program: program without"}) {
        EXPECT_TRUE(has(help.out, part)) << part;
    }
    // The option column holds an option and the form of its value, nothing more ("Needs: ..."
    // belongs in the description).
    const std::regex optionColumn("  (-h,)?--[a-z-]+( [^ ]+)?(  .*)?");
    for (const std::string& line : linesOf(help.out)) {
        if (line.rfind("  -", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, optionColumn)) << line;
        }
        // The help is read on a terminal of 80 columns: a longer line breaks the columns.
        EXPECT_LE(line.size(), 80u) << line;
    }
    // A description wrapped keeps its words in their order, beneath its option's column.
    EXPECT_TRUE(has(help.out, "\n  --osccal 34XX|XX|saved      oscillator calibration for a part"))
        << help.out;
    EXPECT_TRUE(
        has(help.out, "\n                              journal's last value for the device)\n"))
        << help.out;
    const ChildRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(has(version.out, "Release 3.63")) << version.out;
}

// The catalogue with the IDs of the PIC16F84A and PIC16F877 and none for the PIC16F876, so that
// the PIC16F876's answer names no catalogue part.
class BatchDeviceId : public BatchMode {
  protected:
    void SetUp() override {
        BatchMode::SetUp();
        const fs::path catalogue = folder_ / "DEVICE.INI";
        writeFile(catalogue,
                  tolmak::testing::withDeviceIds(
                      readFile(catalogue),
                      {{"PIC16F84A", "0560"}, {"PIC16F877", "09A0"}, {"PIC16F876", "-"}}));
    }
    ChildRun runWith(const std::string& part, const std::string& arguments) {
        port_ = "sim:" + part + ",virtual";
        return run(arguments);
    }
};

TEST_F(BatchDeviceId, AnotherPartIsRefusedUnlessForcedAndNoAnswerIsAHardwareFault) {
    const ChildRun same = runWith("PIC16F84A", "--device PIC16F84A --blank-check");
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_FALSE(has(same.err, "Warning")) << same.err;

    const std::string warning =
        "Warning: PIC16F877 chosen, but the part in the socket answers as PIC16F84A (device ID "
        "0564).";
    const ChildRun refused = runWith("PIC16F84A", "--device PIC16F877 --blank-check");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, warning + " Give --force to go on.\n");
    const ChildRun forced =
        runWith("PIC16F84A", "--device PIC16F877 --force --quiet --blank-check");
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.err, warning + " Going on (--force).\n");

    // A part without a device ID answers none: the command does not go on.
    const ChildRun silent = runWith("PIC16F84", "--device PIC16F84A --blank-check");
    EXPECT_EQ(silent.exitCode, 3);
    EXPECT_EQ(silent.err, "Hardware Fault Check power, connections and port!\n");
}

TEST_F(BatchDeviceId, DeviceAutoMakesTheAnsweringPartCurrentOrSaysWhyNot) {
    const struct {
        const char* part;
        int exitCode;
        std::vector<std::string> firstLines;
    } cases[] = {
        {"PIC16F877", 0, {"Info: Detected PIC16F877 (device ID 09A7)", "Info: Device Blank"}},
        {"PIC16F628A", 0, {"Info: Detected PIC16F628A (device ID 1062)", "Info: Device Blank"}},
        {"PIC16F876",
         2,
         {"Error: The part answers device ID 09E6, which no device of DEVICE.INI has."}},
        {"PIC16F84",
         3,
         {"Hardware Fault Check power, connections and port! The part answered no device ID."}},
    };
    for (const auto& c : cases) {
        const ChildRun r = runWith(c.part, "--device auto --blank-check");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.part << ": " << r.err;
        auto lines = linesOf(r.err);
        if (lines.size() > c.firstLines.size()) lines.resize(c.firstLines.size());
        EXPECT_EQ(lines, c.firstLines) << c.part << ": " << r.err;
    }
    const ChildRun done = runWith("PIC16F877", "--device auto --blank-check");
    EXPECT_TRUE(has(done.err, "Done: PIC16F877 blank, 8192 words")) << done.err;

    // The detected part is the one programmed: the file reads back from it as that device.
    ASSERT_EQ(runWith("PIC16F84A", "--device AUTO --quiet --program blink.hex").exitCode, 0);
    ASSERT_EQ(runWith("PIC16F84A", "--device PIC16F84A --read back.hex").exitCode, 0);
    EXPECT_EQ(wordsOf(work("back.hex")), wordsOf(work("blink.hex")));
}

TEST_F(BatchDeviceId, OsccalTakesTheRetlwWordOrItsByteOnly) {
    const struct {
        const char* value;
        int exitCode;
    } cases[] = {{"3470", 0}, {"0x34A0", 0}, {"70", 0}, {"7Fh", 0},     {"saved", 0},
                 {"3570", 2}, {"347", 2},    {"x", 2},  {"0x34700", 2}, {"save", 2}};
    for (const auto& c : cases) {
        const ChildRun r =
            runWith("PIC16F84A", std::string("--osccal ") + c.value + " --quiet --blank-check");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.value << ": " << r.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err, std::string("tolmak: --osccal ") + c.value +
                                 " is no oscillator calibration: give the RETLW word 34xx or its "
                                 "byte xx, or saved\n");
        }
    }
}

TEST_F(BatchDeviceId, BandgapTakesOneDigitZeroToThree) {
    const struct {
        const char* value;
        int exitCode;
    } cases[] = {{"0", 0}, {"3", 0}, {"4", 2}, {"10", 2}, {"-1", 2}, {"x", 2}};
    for (const auto& c : cases) {
        const ChildRun r =
            runWith("PIC16F84A", std::string("--bandgap=") + c.value + " --quiet --blank-check");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.value << ": " << r.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err, std::string("tolmak: --bandgap ") + c.value +
                                 " is no bandgap value: give 0 to 3\n");
        }
    }
}

}  // namespace

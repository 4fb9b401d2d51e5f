// Batch mode as a small production bench uses it: the ID words written only when asked, failures
// that say which word was wanted and which was read, the log of every command, and a run
// interrupted between two words.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

#include "bench_child.h"

namespace tolmak::batch_testing {
namespace {

// The simulated programmer on the virtual clock: the part's work takes milliseconds.
ChildOptions virtualClock(const std::string& part = "") {
    ChildOptions o;
    o.port = part.empty() ? "sim,virtual" : "sim:" + part + ",virtual";
    return o;
}

// The four ID words of a stored simulated part (after its name and configuration word).
std::optional<std::array<unsigned, 4>> storedIdWords(const fs::path& store) {
    std::istringstream in(readFile(store));
    std::string name;
    unsigned config = 0;
    std::array<unsigned, 4> ids{};
    if (!(in >> name >> std::hex >> config)) return std::nullopt;
    for (unsigned& id : ids)
        if (!(in >> id)) return std::nullopt;
    return ids;
}

// The ID words an INHX8M file holds at 4000h, one byte pair each.
std::array<unsigned, 4> fileIdWords(const fs::path& file) {
    std::array<unsigned, 4> ids{0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(":08400000", 0) != 0) continue;
        for (int k = 0; k < 4; ++k) {
            const unsigned low = std::stoul(line.substr(9 + 4 * k, 2), nullptr, 16);
            const unsigned high = std::stoul(line.substr(11 + 4 * k, 2), nullptr, 16);
            ids[static_cast<std::size_t>(k)] = high * 256 + low;
        }
    }
    return ids;
}

// The word at a word address of an INHX8M file, or blank.
unsigned fileWord(const fs::path& file, unsigned wordAddress) {
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
        const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        const unsigned first = std::stoul(line.substr(3, 4), nullptr, 16);
        const unsigned byte = wordAddress * 2;
        if (byte >= first && byte + 1 < first + count) {
            const std::size_t at = 9 + 2 * (byte - first);
            return std::stoul(line.substr(at + 2, 2), nullptr, 16) * 256 +
                   std::stoul(line.substr(at, 2), nullptr, 16);
        }
    }
    return 0x3FFF;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

TEST(ProductionBench, IdWordsAreWrittenOnlyWhenAsked) {
    BenchFolder f("bench-ids");
    const std::vector<std::string> program = {"--device", "PIC16F84", "--program", "blink.hex"};
    const std::array<unsigned, 4> blank{0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
    const auto inFile = fileIdWords(f.work("blink.hex"));
    ASSERT_NE(inFile, blank) << "the fixture holds ID words";

    const struct {
        std::vector<std::string> more;
        bool written;
    } cases[] = {
        {{}, false},  // ProgramID is Off by default
        {{"--no-program-id"}, false},
        {{"--program-id"}, true},  // the file's own ID words, as loaded
    };
    for (const auto& c : cases) {
        std::filesystem::remove(f.work("part.txt"));
        std::vector<std::string> arguments = program;
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        ASSERT_EQ(f.run(arguments, virtualClock()), 0) << f.err();
        const auto ids = storedIdWords(f.work("part.txt"));
        ASSERT_TRUE(ids.has_value());
        EXPECT_EQ(*ids, c.written ? inFile : blank) << testing::PrintToString(c.more);
    }
    std::vector<std::string> both = program;
    both.insert(both.end(), {"--program-id", "--no-program-id"});
    EXPECT_EQ(f.run(both, virtualClock()), 2);
    EXPECT_EQ(f.run({"--device", "PIC16F84", "--read", "x.hex", "--program-id"}, virtualClock()), 2)
        << "the ID words are a choice of Program";
}

TEST(ProductionBench, FailuresNameTheWordWantedAndTheWordRead) {
    BenchFolder f("bench-failures");
    const unsigned wanted = fileWord(f.work("blink.hex"), 2);
    ASSERT_NE(wanted, 0x3FFFu);
    // The weak cell keeps what the erase left: blank.
    EXPECT_EQ(
        f.run({"--device", "PIC16F84", "--program", "blink.hex"}, virtualClock("PIC16F84,weak=2")),
        1);
    EXPECT_TRUE(has(
        f.err(), "Error: Programming Failed: address 2, wanted " + hex(wanted) + ", read 3FFF\n"))
        << f.err();

    EXPECT_EQ(
        f.run({"--device", "PIC16F84", "--fuses", "0x3FF1"}, virtualClock("PIC16F84,fusefail")), 1);
    EXPECT_TRUE(has(f.err(), "Error: Fuse Failure: configuration word, wanted 3FF1, read"))
        << f.err();
    EXPECT_FALSE(has(f.err(), "erase")) << "an EEPROM part rewrites its word: " << f.err();
}

TEST(ProductionBench, AFlashPartsFuseBitsGoBackToOneOnlyWithAnErase) {
    BenchFolder f("bench-flash-fuses");
    fs::copy_file(fs::path(FIXTURES_PATH) / "flash88_8.hex", f.work("f88.hex"));
    const ChildOptions o = virtualClock("PIC16F88");
    ASSERT_EQ(f.run({"--device", "PIC16F88", "--program", "f88.hex"}, o), 0) << f.err();
    // Bits the program cleared cannot be set by a configuration write alone.
    EXPECT_EQ(f.run({"--device", "PIC16F88", "--fuses", "0x3FFF"}, o), 1);
    EXPECT_TRUE(has(f.err(), "Error: Fuse Failure: configuration word, wanted 3FFF, read"))
        << f.err();
    EXPECT_TRUE(has(f.err(), "only with an erase of the whole part")) << f.err();
    // After the erase the same word takes.
    ASSERT_EQ(f.run({"--device", "PIC16F88", "--erase"}, o), 0) << f.err();
    EXPECT_EQ(f.run({"--device", "PIC16F88", "--fuses", "0x3FFF"}, o), 0) << f.err();
}

// The lines of a log file without their CR LF ends.
std::vector<std::string> logLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(ProductionBench, BenchesSharingOneLogEachAddWholeLinesAndTheDoneLineNamesTheSerial) {
    BenchFolder f("bench-log");
    writeFile(f.work("SN.INI"), "SerialNumber= 20 \r\nStartLocation= 16 \r\nLenght= 2 \r\n");
    constexpr int kBenches = 4;
    std::vector<pid_t> children;
    for (int i = 0; i < kBenches; ++i) {
        ChildOptions o = named("bench" + std::to_string(i));
        o.port = "sim,virtual";
        children.push_back(f.start(
            {"--device", "PIC16F84", "--serial", "--program", "blink.hex", "--log", "line.csv"},
            o));
    }
    std::set<std::string> serials;
    for (int i = 0; i < kBenches; ++i) {
        const int status = BenchFolder::finish(children[static_cast<std::size_t>(i)]);
        const std::string err = f.err("bench" + std::to_string(i));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(err, m, std::regex("Done: PIC16F84 .*, serial number ([0-9]+),")))
            << err;
        serials.insert(m[1]);
    }
    const auto lines = logLines(f.work("line.csv"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kBenches + 1)) << readFile(f.work("line.csv"));
    EXPECT_EQ(lines[0],
              "time,command,device,device_id,revision,serial,checksum,config,result,exit_code,"
              "seconds");
    // Each line whole: the fields of the header, the outcome, and the serial its bench named.
    const std::regex whole(
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8},program,PIC16F84,,,([0-9]+),[0-9A-F]{4},3FF1,ok,0,"
        "[0-9]+\\.[0-9]");
    std::set<std::string> logged;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, whole)) << lines[i];
        logged.insert(m[1]);
    }
    EXPECT_EQ(logged, serials);
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(kBenches)) << "one number per part";
}

TEST(ProductionBench, ALogThatCannotBeWrittenStopsTheRunBeforeThePartIsTouched) {
    BenchFolder f("bench-log-refused");
    fs::create_directory(f.work("folder.csv"));
    for (const char* log : {"folder.csv", "missing/line.csv"}) {
        EXPECT_EQ(
            f.run({"--device", "PIC16F84", "--program", "blink.hex", "--log", log}, virtualClock()),
            2)
            << log;
        EXPECT_TRUE(has(f.err(), "tolmak: the log cannot be written: ")) << f.err();
        EXPECT_FALSE(fs::exists(f.work("part.txt"))) << "the part was not touched";
    }
    // The failures of a run go into the log too, with the exit code the run gave.
    EXPECT_EQ(f.run({"--device", "PIC16F84", "--program", "blink.hex", "--log", "line.csv"},
                    virtualClock("PIC16F84,weak=2")),
              1);
    const auto lines = logLines(f.work("line.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has(lines[1], ",failed,1,")) << lines[1];
}

// An INHX8M file whose words 0 to count - 1 each hold 2000h plus their address.
std::string filledHexFile(unsigned count) {
    std::string text;
    char record[80];
    for (unsigned first = 0; first < count; first += 8) {
        const unsigned byteAddress = first * 2;
        unsigned sum = 16 + (byteAddress >> 8) + (byteAddress & 0xFF);
        std::snprintf(record, sizeof record, ":10%04X00", byteAddress & 0xFFFF);
        std::string line = record;
        for (unsigned a = first; a < first + 8; ++a) {
            const unsigned word = 0x2000 + a;
            std::snprintf(record, sizeof record, "%02X%02X", word & 0xFF, word >> 8);
            line += record;
            sum += (word & 0xFF) + (word >> 8);
        }
        std::snprintf(record, sizeof record, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line + record;
    }
    return text + ":00000001FF\r\n";
}

// Ctrl+C while a long Program runs: the part is left between two words, powered down, with no
// configuration word written, and the run says so, logs it and exits 130. On the real clock, so
// that the signal comes while the words are being written: the run waits for the waveform of
// the lines to grow, which it does only while the part is spoken to.
TEST(ProductionBench, CtrlCStopsAProgramBetweenTwoWordsAndSaysWhatThePartHolds) {
    BenchFolder f("bench-ctrl-c");
    writeFile(f.work("big.hex"), filledHexFile(0x2000));
    ChildOptions o;
    o.port = "sim:PIC16F877A";
    const pid_t child = f.start({"--device", "PIC16F877A", "--program", "big.hex", "--trace",
                                 "lines.vcd", "--log", "line.csv"},
                                o);
    // Well into the words: the erase and the first blocks are behind.
    constexpr std::uintmax_t kUnderway = 1u << 20;
    bool underway = false;
    for (int i = 0; i < 60000 && !underway; ++i) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(f.work("lines.vcd"), ec);
        underway = !ec && size > kUnderway;
        int status = 0;
        if (!underway && waitpid(child, &status, WNOHANG) == child) {
            FAIL() << "the run ended before it was underway: " << f.err();
        }
        if (!underway) usleep(1000);
    }
    ASSERT_TRUE(underway) << f.err();
    ASSERT_EQ(kill(child, SIGINT), 0);
    const int status = BenchFolder::finish(child);
    const std::string err = f.err();
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        err, m,
        std::regex("Warning: Cancelled at ([0-9A-F]+) of 2000\\. (Partly programmed|Programmed, "
                   "not verified), no fuses")))
        << err;
    EXPECT_FALSE(has(err, "Done:")) << err;
    // The part holds the words up to the stop and no configuration word.
    const auto words = storedProgramWords(f.work("part.txt"));
    ASSERT_EQ(words.size(), 0x2000u);
    EXPECT_EQ(words[0], 0x2000u);
    if (m[2] == "Partly programmed") {
        const unsigned stop = std::stoul(m[1], nullptr, 16);
        EXPECT_EQ(words[stop + 8], 0x3FFFu) << "nothing after the stop's block";
    }
    // A fresh part, blank-checked, holds the erased configuration word.
    ChildOptions fresh = virtualClock("PIC16F877A");
    fresh.store = "fresh.txt";
    ASSERT_EQ(f.run({"--device", "PIC16F877A", "--blank-check"}, fresh), 0) << f.err();
    const auto configOf = [&](const std::string& file) {
        std::istringstream store(readFile(f.work(file)));
        std::string name;
        unsigned config = 0;
        store >> name >> std::hex >> config;
        return config;
    };
    EXPECT_EQ(configOf("part.txt"), configOf("fresh.txt")) << "the erased configuration word";
    const auto lines = logLines(f.work("line.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has(lines[1], ",interrupted,130,")) << lines[1];
}

}  // namespace
}  // namespace tolmak::batch_testing

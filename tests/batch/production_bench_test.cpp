// Batch mode as a small production bench uses it: the ID words written only when asked, failures
// that say which word was wanted and which was read, the log of every command, and a run
// interrupted between two words.
#include <gtest/gtest.h>

#include <array>
#include <regex>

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

}  // namespace
}  // namespace tolmak::batch_testing

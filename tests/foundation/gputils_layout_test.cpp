// The flash parts' fuse sets checked against gputils' processor headers: each function's mask in
// the descriptor the catalogue gives must be the bits the header's values for that function
// clear, its polarity must match the header's ON value, and the implemented bits must be the OR
// of every header field. Their sizes are checked against gputils' linker scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"

namespace tolmak::testing {
namespace {

// One field of a header's configuration word: the bits its values clear, and the values by name.
struct HeaderField {
    std::uint16_t mask = 0;
    std::map<std::string, std::uint16_t> values;
};
// Word 1 (CONFIG or CONFIG1) and word 2 (CONFIG2), field name to field.
using HeaderWord = std::map<std::string, HeaderField>;

constexpr std::uint16_t kWordBits = 0x3FFF;

// Reads the "CONFIG Options" blocks of a header: `_FIELD_VALUE EQU H'xxxx'` lines. Names of one
// part only (_DEVID1, _IDLOC0, the _EXTCLK alias) are no field values.
std::vector<HeaderWord> readHeader(const std::string& path) {
    std::ifstream in(path);
    std::vector<HeaderWord> words(2);
    int word = -1;
    const std::regex block(R"(^;----- CONFIG(\d?) Options)");
    const std::regex value(R"(^_([A-Z0-9]+)_([A-Z0-9_]+)\s+EQU\s+H'([0-9A-Fa-f]+)')");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, block)) {
            word = m[1].str() == "2" ? 1 : 0;
        } else if (word >= 0 && std::regex_search(line, m, value)) {
            const auto v = static_cast<std::uint16_t>(std::stoul(m[3].str(), nullptr, 16));
            HeaderField& f = words[static_cast<std::size_t>(word)][m[1].str()];
            f.mask |= static_cast<std::uint16_t>(~v & kWordBits);
            f.values[m[2].str()] = v;
        }
    }
    return words;
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The part's name as gputils spells its files: "16f628a".
std::string gputilsName(const std::string& part) {
    std::string name = part.substr(3);  // without "PIC"
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::string headerPath(const std::string& part) {
    return std::string(TOLMAK_GPUTILS_HEADERS) + "/p" + gputilsName(part) + ".inc";
}

// What a linker script says of a part: program words (the code pages below the ID locations),
// EEPROM bytes, whether the configuration area runs to 2008h, and whether the last program word
// is reserved for the oscillator value.
struct LinkerFacts {
    int programWords = 0;
    int eepromBytes = 0;
    bool configTo2008 = false;
    bool oscillatorWord = false;
};

LinkerFacts readLinkerScript(const std::string& part) {
    std::ifstream in(std::string(TOLMAK_GPUTILS_LINKER_SCRIPTS) + "/" + gputilsName(part) +
                     "_g.lkr");
    const std::regex page(
        R"(^CODEPAGE\s+NAME=(\S+)\s+START=0x([0-9A-Fa-f]+)\s+END=0x([0-9A-Fa-f]+))");
    constexpr int kIdLocations = 0x2000;
    LinkerFacts facts;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, page)) continue;
        const std::string name = m[1].str();
        const int start = std::stoi(m[2].str(), nullptr, 16);
        const int end = std::stoi(m[3].str(), nullptr, 16);
        if (end < kIdLocations) facts.programWords = std::max(facts.programWords, end + 1);
        if (name == "eedata") facts.eepromBytes = end - start + 1;
        if (name == ".config") facts.configTo2008 = end == 0x2008;
        if (name == ".oscval" || name == "oscval") facts.oscillatorWord = true;
    }
    return facts;
}

// A function of the descriptor: the header field it stands for, its mask and its polarity.
struct Function {
    const char* header;
    std::uint16_t mask;
    bool inverted;  // on when the bits are 0
    // The header's value that switches it on ("" for no polarity check); "ON|ALL" tries both.
    const char* onName;
};

std::vector<Function> firstWordFunctions(const DeviceDescriptor& d) {
    const auto oscillator = static_cast<std::uint16_t>(0x0003 | d.Fosc2Mask);
    return {
        {"FOSC", oscillator, false, ""},
        {"WDTE", d.WdteMask, d.WdteInverted, "ON"},
        {"PWRTE", d.PwrteMask, d.PwrteInverted, "ON"},
        {"MCLRE", d.MclreMask, d.MclreInverted, "ON"},
        {"BOREN", d.BodenMask, d.BodenInverted, "ON"},
        {"LVP", d.LvpMask, d.LvpInverted, "ON"},
        {"WRT", d.WrtMask, d.WrtInverted, "OFF"},  // writes allowed: the box is marked
        {"DEBUG", d.DebMask, d.DebInverted, "ON"},
        {"CCPMX", d.CcpmxMask, d.CcpmxInverted, "RB3"},
        {"IESO", d.IesoMask, d.IesoInverted, "ON"},
        {"FCMEN", d.FcmenMask, d.FcmenInverted, "ON"},
        // Protection always protects when 0.
        {"CP", static_cast<std::uint16_t>(d.CP0Mask | d.CP1Mask), true, "ON|ALL"},
        {"CPD", d.DataProtectMask, true, "ON"},
    };
}

std::vector<Function> secondWordFunctions(const DeviceDescriptor& d) {
    return {
        {"IESO", d.Ieso2Mask, d.Ieso2Inverted, "ON"},
        {"FCMEN", d.Fcmen2Mask, d.Fcmen2Inverted, "ON"},
    };
}

// Compares one word's functions and implemented bits with the header's fields.
void checkWord(const std::string& part, const char* wordName, const HeaderWord& header,
               const std::vector<Function>& functions, std::uint16_t implemented,
               std::uint16_t bandgap) {
    SCOPED_TRACE(part + " " + wordName);
    std::uint16_t headerBits = 0;
    for (const auto& [name, f] : header) headerBits |= f.mask;
    EXPECT_EQ(implemented, headerBits | bandgap) << "implemented bits";
    EXPECT_EQ(bandgap & headerBits, 0) << "bandgap bits are no header field";
    for (const Function& fn : functions) {
        const auto it = header.find(fn.header);
        const std::uint16_t headerMask = it == header.end() ? 0 : it->second.mask;
        EXPECT_EQ(fn.mask, headerMask) << fn.header;
        if (it == header.end() || fn.mask == 0 || *fn.onName == 0) continue;
        const std::string names = fn.onName;
        const auto bar = names.find('|');
        auto on = it->second.values.find(names.substr(0, bar));
        if (on == it->second.values.end() && bar != std::string::npos)
            on = it->second.values.find(names.substr(bar + 1));
        ASSERT_NE(on, it->second.values.end()) << fn.header << "_" << fn.onName;
        const bool onClears = (on->second & fn.mask) == 0;
        const bool onSets = (on->second & fn.mask) == fn.mask;
        EXPECT_TRUE(fn.inverted ? onClears : onSets) << fn.header << " polarity";
    }
}

const char* const kFlashParts[] = {
    "PIC12F629",  "PIC12F675", "PIC16F630", "PIC16F676", "PIC16F627A", "PIC16F628A", "PIC16F648A",
    "PIC16F627",  "PIC16F628", "PIC16F87",  "PIC16F88",  "PIC16F873A", "PIC16F874A", "PIC16F876A",
    "PIC16F877A", "PIC16F818", "PIC16F819", "PIC12F683", "PIC16F684",  "PIC16F688",  "PIC16F631",
    "PIC16F677",  "PIC16F685", "PIC16F687", "PIC16F689", "PIC16F690",
};

TEST(GputilsLayouts, EveryFlashFuseSetMatchesItsPartsHeader) {
    const Catalogue catalogue = parseCatalogue(readLines(TOLMAK_SHIPPED_CATALOGUE));
    for (const char* part : kFlashParts) {
        const auto line = std::find_if(catalogue.devices.begin(), catalogue.devices.end(),
                                       [&](const auto& f) { return field(f, 0) == part; });
        ASSERT_NE(line, catalogue.devices.end()) << part;
        const auto d = describeDevice(*line, catalogue, DeviceDescriptor{});
        ASSERT_TRUE(d) << part;
        ASSERT_TRUE(isFlashFamily(d->Family)) << part;
        const std::vector<HeaderWord> header = readHeader(headerPath(part));
        ASSERT_FALSE(header[0].empty()) << "no configuration fields in " << headerPath(part);
        // Only the PIC12F629 family carries bandgap bits, at 13:12 (the headers leave them out).
        const std::uint16_t bandgap = d->Family == kFamilyFlash675 ? 0x3000 : 0;
        EXPECT_EQ(d->BandgapMask, bandgap) << part;
        checkWord(part, "word 1", header[0], firstWordFunctions(*d), d->ConfigAndMask, bandgap);
        // A second word exactly where the header has one.
        EXPECT_EQ(d->FuseSet2 != 0, !header[1].empty()) << part;
        checkWord(part, "word 2", header[1], secondWordFunctions(*d), d->Config2AndMask, 0);
    }
}

TEST(GputilsLayouts, EveryFlashPartHasTheSizesOfItsLinkerScript) {
    const Catalogue catalogue = parseCatalogue(readLines(TOLMAK_SHIPPED_CATALOGUE));
    for (const char* part : kFlashParts) {
        SCOPED_TRACE(part);
        const auto line = std::find_if(catalogue.devices.begin(), catalogue.devices.end(),
                                       [&](const auto& f) { return field(f, 0) == part; });
        ASSERT_NE(line, catalogue.devices.end());
        const auto d = describeDevice(*line, catalogue, DeviceDescriptor{});
        ASSERT_TRUE(d);
        const LinkerFacts facts = readLinkerScript(part);
        ASSERT_GT(facts.programWords, 0) << "no linker script";
        EXPECT_EQ(d->ProgramSize, facts.programWords);
        EXPECT_EQ(d->DataSize, facts.eepromBytes);
        EXPECT_EQ(d->FuseSet2 != 0, facts.configTo2008);
        EXPECT_EQ(d->CalibrationWord == 1, facts.oscillatorWord);
        // Every part has a device ID with its revision bits 0.
        EXPECT_NE(d->DeviceId, 0);
        EXPECT_EQ(d->DeviceId & 0x1F, 0);
    }
}

}  // namespace
}  // namespace tolmak::testing

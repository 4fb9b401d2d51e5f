#include "sim/part_table.h"

#include <functional>
#include <list>
#include <map>
#include <stdexcept>

#include "sim/eeprom_pic.h"
#include "sim/enhanced_pic.h"
#include "sim/eprom_pic.h"
#include "sim/flash_pic.h"

namespace tolmak::sim {

namespace {

constexpr std::uint64_t kMs = 1'000'000;
// Self-timed cycles, typical and longest: the first EEPROM parts take 10 ms and may take 20 ms,
// the PIC16F84A 4 ms and at most 8 ms. The PIC16F87x erase (tera) and programming (tprog) cycles
// take 2 ms each and at most 4 ms: erase and programming (command 8, bulk erases included) is
// both, programming only (command 24) the second alone.
constexpr CycleTime kOldCycle{10 * kMs, 20 * kMs};
constexpr CycleTime kNewCycle{4 * kMs, 8 * kMs};
constexpr CycleTime kF87xProgramOnly{2 * kMs, 4 * kMs};
// Device IDs at 2006h (device in bits 13 to 5, revision in bits 4 to 0), each with a revision
// other than 0, as real parts answer.
constexpr std::uint16_t kPic16F84AId = 0x0560 | 0x04;
// The revision a part built from a description answers with.
constexpr std::uint16_t kGenericRevision = 0x02;

EepromPartSpec eeprom14(std::string name, std::uint32_t words, std::uint32_t data, CycleTime cycle,
                        std::uint16_t cp, std::uint16_t dp = 0) {
    EepromPartSpec s;
    s.name = std::move(name);
    s.programWords = words;
    s.dataBytes = data;
    s.eraseProgram = s.programOnly = s.erase = cycle;
    s.codeProtectMask = cp;
    s.dataProtectMask = dp;
    return s;
}

EepromPartSpec c84() {
    EepromPartSpec s = eeprom14("PIC16C84", 1024, 64, kOldCycle, 0x0010);
    s.knowsProgramOnly = false;
    return s;
}

EepromPartSpec cr8x(std::string name, std::uint32_t words) {
    EepromPartSpec s = eeprom14(std::move(name), words, 64, kOldCycle, 0x3F70, 0x0080);
    s.programRom = true;
    return s;
}

EpromPartSpec c6x(std::string name, std::uint32_t words, std::uint16_t cp = 0x3F30) {
    EpromPartSpec s;
    s.name = std::move(name);
    s.programWords = words;
    s.codeProtectMask = cp;
    return s;
}

// Code protection by the CP1:CP0 pair: the upper half, three quarters or all.
EpromPartSpec byRange(EpromPartSpec s) {
    s.protection = ProtectionLayout::UpperFractions;
    return s;
}

EpromPartSpec withParity(EpromPartSpec s) {
    s.parity = true;
    return s;
}

EpromPartSpec withCalibration14(EpromPartSpec s) {
    s.factoryWords[s.programWords - 1] = kFactoryCalibration14;
    return s;
}

EpromPartSpec c5xx(std::string name, std::uint32_t words, std::uint16_t cp = 0x0008) {
    EpromPartSpec s;
    s.name = std::move(name);
    s.core12 = true;
    s.programWords = words;
    s.codeProtectMask = cp;
    s.overProgramFactor = 11;
    s.factoryWords[words - 1] = kFactoryCalibration12;
    return s;
}

EpromPartSpec pic14000() {
    EpromPartSpec s = c6x("PIC14000", 4096, 0x1E30);
    s.vppLine = 2;  // the adaptor takes the programming voltage from the second line
    s.factoryConfig = kPic14000FactoryConfig;
    for (std::uint32_t a = kPic14000CalibrationFrom; a < s.programWords; ++a) {
        s.factoryWords[a] = pic14000CalibrationWord(a);
    }
    s.protectedAreaFrom = kPic14000CalibrationFrom;
    s.protectedAreaMask = 0x2180;  // CPC
    return s;
}

// The flash parts: family, sizes, the device ID at 2006h with its revision bits 0, and the
// revision (bits 4:0) the simulated part answers with: real parts come in several revisions, and
// a check of the part must look at the device bits alone.
struct FlashRow {
    const char* name;
    const FlashFamily* family;
    std::uint32_t words, dataBytes;
    std::uint16_t deviceId;
    std::uint16_t revision = 0;
};

constexpr FlashRow kFlashParts[] = {
    {"PIC12F629", &kFlashFamilyA, 1024, 128, 0x0F80, 0x01},
    {"PIC12F675", &kFlashFamilyA, 1024, 128, 0x0FC0, 0x03},
    {"PIC16F630", &kFlashFamilyA, 1024, 128, 0x10C0, 0x02},
    {"PIC16F676", &kFlashFamilyA, 1024, 128, 0x10E0, 0x04},
    {"PIC16F627A", &kFlashFamilyB, 1024, 128, 0x1040, 0x01},
    {"PIC16F628A", &kFlashFamilyB, 2048, 128, 0x1060, 0x02},
    {"PIC16F648A", &kFlashFamilyB, 4096, 256, 0x1100, 0x06},
    {"PIC16F627", &kFlashFamilyC, 1024, 128, 0x07A0, 0x03},
    {"PIC16F628", &kFlashFamilyC, 2048, 128, 0x07C0, 0x01},
    {"PIC16F87", &kFlashFamilyD, 4096, 256, 0x0720, 0x05},
    {"PIC16F88", &kFlashFamilyD, 4096, 256, 0x0760, 0x02},
    {"PIC16F873A", &kFlashFamilyE, 4096, 128, 0x0E40, 0x07},
    {"PIC16F874A", &kFlashFamilyE, 4096, 128, 0x0E60, 0x03},
    {"PIC16F876A", &kFlashFamilyE, 8192, 256, 0x0E00, 0x01},
    {"PIC16F877A", &kFlashFamilyE, 8192, 256, 0x0E20, 0x04},
    {"PIC16F818", &kFlashFamilyF, 1024, 128, 0x04C0, 0x02},
    {"PIC16F819", &kFlashFamilyF, 2048, 256, 0x04E0, 0x06},
    {"PIC12F683", &kFlashFamilyG, 2048, 256, 0x0460, 0x03},
    {"PIC16F684", &kFlashFamilyG, 2048, 256, 0x1080, 0x05},
    {"PIC16F688", &kFlashFamilyG, 4096, 256, 0x1180, 0x01},
    {"PIC16F631", &kFlashFamilyG, 1024, 128, 0x1420, 0x02},
    {"PIC16F677", &kFlashFamilyG, 2048, 256, 0x1440, 0x04},
    {"PIC16F685", &kFlashFamilyG, 4096, 256, 0x04A0, 0x03},
    {"PIC16F687", &kFlashFamilyG, 2048, 256, 0x1320, 0x06},
    {"PIC16F689", &kFlashFamilyG, 4096, 256, 0x1340, 0x02},
    {"PIC16F690", &kFlashFamilyG, 4096, 256, 0x1400, 0x01},
};

FlashPartSpec flash(const FlashRow& row) {
    FlashPartSpec s;
    s.name = row.name;
    s.family = row.family;
    s.programWords = row.words;
    s.dataBytes = row.dataBytes;
    s.deviceId = row.deviceId | row.revision;
    // Every part carries the factory values; only the families that keep one use them.
    s.factoryOscillatorWord = kFactoryCalibration14;
    s.factoryBandgap = kFactoryBandgap;
    s.factoryCalibration = kFactoryCalibrationWord;
    return s;
}

using Maker = std::function<std::unique_ptr<SimulatedPic>()>;

template <typename Part, typename Spec>
Maker maker(Spec spec) {
    return [spec] { return std::make_unique<Part>(spec); };
}

const std::map<std::string, Maker>& table() {
    static const std::map<std::string, Maker> parts = [] {
        std::map<std::string, Maker> t;
        auto eeprom = [&t](const EepromPartSpec& s) { t[s.name] = maker<EepromPic>(s); };
        auto eprom = [&t](const EpromPartSpec& s) { t[s.name] = maker<EpromPic>(s); };
        eeprom(c84());
        eeprom(eeprom14("PIC16F83", 512, 64, kOldCycle, 0x3FF0));
        eeprom(eeprom14("PIC16F84", 1024, 64, kOldCycle, 0x3FF0));
        EepromPartSpec f84a = eeprom14("PIC16F84A", 1024, 64, kNewCycle, 0x3FF0);
        f84a.deviceId = kPic16F84AId;
        eeprom(f84a);
        eeprom(cr8x("PIC16CR83", 512));
        eeprom(cr8x("PIC16CR84", 1024));
        const struct {
            const char* name;
            std::uint32_t words;
            std::uint16_t id;
        } f87x[] = {{"PIC16F870", 2048, 0x0D03}, {"PIC16F871", 2048, 0x0D21},
                    {"PIC16F872", 2048, 0x08E5}, {"PIC16F873", 4096, 0x0964},
                    {"PIC16F874", 4096, 0x0922}, {"PIC16F876", 8192, 0x09E6},
                    {"PIC16F877", 8192, 0x09A7}};
        for (const auto& [n, words, id] : f87x) {
            EepromPartSpec s = eeprom14(n, words, words / 32, kNewCycle, 0x3030, 0x0100);
            s.programOnly = kF87xProgramOnly;
            s.deviceId = id;
            // The 2K parts protect all or nothing; the larger ones by range.
            if (words > 2048) s.protection = ProtectionLayout::LastBlock;
            eeprom(s);
        }
        // Code protection in one bit pair, in two, and in the pairs of the later parts.
        for (const auto& [n, words] : {std::pair{"PIC16C61", 1024u}, {"PIC16C71", 1024u}}) {
            eprom(c6x(n, words, 0x0010));
        }
        const std::pair<const char*, std::uint32_t> pair[] = {{"PIC16C62", 2048},
                                                              {"PIC16C64", 2048},
                                                              {"PIC16C65", 4096},
                                                              {"PIC16C73", 4096},
                                                              {"PIC16C74", 4096}};
        for (const auto& [n, words] : pair) eprom(byRange(c6x(n, words, 0x0030)));
        const std::pair<const char*, std::uint32_t> pairs[] = {
            {"PIC16C620", 512},   {"PIC16C620A", 512},  {"PIC16C621", 1024}, {"PIC16C621A", 1024},
            {"PIC16C622", 2048},  {"PIC16C622A", 2048}, {"PIC16CE623", 512}, {"PIC16CE624", 1024},
            {"PIC16CE625", 2048}, {"PIC16C62A", 2048},  {"PIC16C62B", 2048}, {"PIC16C63", 4096},
            {"PIC16C63A", 4096},  {"PIC16C64A", 2048},  {"PIC16C65A", 4096}, {"PIC16C65B", 4096},
            {"PIC16C66", 8192},   {"PIC16C67", 8192},   {"PIC16C72", 2048},  {"PIC16C72A", 2048},
            {"PIC16C73A", 4096},  {"PIC16C73B", 4096},  {"PIC16C74A", 4096}, {"PIC16C74B", 4096},
            {"PIC16C76", 8192},   {"PIC16C77", 8192},   {"PIC16C712", 1024}, {"PIC16C716", 2048},
            {"PIC16C554", 512},   {"PIC16C557", 2048},  {"PIC16C558", 2048}, {"PIC16C923", 4096},
            {"PIC16C924", 4096}};
        for (const auto& [n, words] : pairs) {
            // The 512-word parts protect all or nothing.
            eprom(words > 512 ? byRange(c6x(n, words)) : c6x(n, words));
        }
        eprom(c6x("PIC16C710", 512, 0x3FB0));
        eprom(c6x("PIC16C711", 1024, 0x3FB0));
        eprom(byRange(c6x("PIC16C773", 4096, 0x3330)));
        eprom(byRange(c6x("PIC16C774", 4096, 0x3330)));
        // The parts with memory parity: two parity bits travel with every data word.
        eprom(withParity(c6x("PIC16C642", 4096)));
        eprom(withParity(c6x("PIC16C662", 4096)));
        eprom(withParity(c6x("PIC16C715", 2048)));
        eprom(withCalibration14(c6x("PIC12C671", 1024, 0x3F60)));
        eprom(withCalibration14(c6x("PIC12C672", 2048, 0x3F60)));
        eprom(withCalibration14(c6x("PIC12CE673", 1024, 0x3F60)));
        eprom(withCalibration14(c6x("PIC12CE674", 2048, 0x3F60)));
        eprom(pic14000());
        for (const char* n : {"PIC12C508", "PIC12C508A", "PIC12CE518"}) eprom(c5xx(n, 512));
        for (const char* n : {"PIC12C509", "PIC12C509A", "PIC12CE519"}) eprom(c5xx(n, 1024));
        eprom(c5xx("PIC16C505", 1024, 0x0FD0));
        for (const FlashRow& row : kFlashParts) t[row.name] = maker<FlashPic>(flash(row));
        for (const EnhancedPartSpec& s : enhancedParts()) t[s.name] = maker<EnhancedPic>(s);
        return t;
    }();
    return parts;
}

}  // namespace

std::uint16_t pic14000CalibrationWord(std::uint32_t address) {
    return static_cast<std::uint16_t>(0x3400 | ((address * 37u + 11u) & 0xFFu));
}

std::unique_ptr<SimulatedPic> makeKnownPart(const std::string& name) {
    const auto it = table().find(name);
    return it == table().end() ? nullptr : it->second();
}

std::vector<std::string> knownPartNames() {
    std::vector<std::string> names;
    for (const auto& entry : table()) names.push_back(entry.first);
    return names;
}

namespace {

std::list<FlashFamily>& addedFlashFamilies() {
    static std::list<FlashFamily> families;
    return families;
}

const FlashFamily* flashFamilyByLetter(char letter) {
    for (const FlashFamily* f : {&kFlashFamilyA, &kFlashFamilyB, &kFlashFamilyC, &kFlashFamilyD,
                                 &kFlashFamilyE, &kFlashFamilyF, &kFlashFamilyG}) {
        if (f->letter == letter) return f;
    }
    for (const FlashFamily& f : addedFlashFamilies()) {
        if (f.letter == letter) return &f;
    }
    return nullptr;
}

}  // namespace

FlashFamilyScope::FlashFamilyScope(const FlashFamily& family) : letter_(family.letter) {
    if (flashFamilyByLetter(family.letter) != nullptr)
        throw std::invalid_argument(std::string("flash family ") + family.letter + " has a record");
    addedFlashFamilies().push_back(family);
}

FlashFamilyScope::~FlashFamilyScope() {
    addedFlashFamilies().remove_if([this](const FlashFamily& f) { return f.letter == letter_; });
}

std::unique_ptr<SimulatedPic> makeGenericPart(const std::string& name, GenericPart part) {
    if (part.programWords == 0) part.programWords = 1;
    if (part.kind == PartKind::Flash14) {
        const FlashFamily* family = flashFamilyByLetter(part.flashFamily);
        if (family == nullptr) return nullptr;
        return std::make_unique<FlashPic>(
            flash(FlashRow{name.c_str(), family, part.programWords, part.dataBytes, part.deviceId,
                           part.deviceId == 0x3FFF ? std::uint16_t{0} : kGenericRevision}));
    }
    if (part.kind == PartKind::Eeprom14) {
        EepromPartSpec s = eeprom14(name, part.programWords, part.dataBytes, kNewCycle, 0x3FF0);
        s.vppLine = part.vppLine;
        return std::make_unique<EepromPic>(s);
    }
    EpromPartSpec s = part.kind == PartKind::Eprom12 ? c5xx(name, part.programWords)
                                                     : c6x(name, part.programWords);
    s.vppLine = part.vppLine;
    s.parity = part.parity;
    if (!part.calibrationWord) s.factoryWords.clear();
    if (part.calibrationWord && part.kind == PartKind::Eprom14) s = withCalibration14(s);
    return std::make_unique<EpromPic>(s);
}

}  // namespace tolmak::sim

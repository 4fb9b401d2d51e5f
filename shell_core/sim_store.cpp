#include "shell_core/sim_store.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "sim/eeprom_pic.h"
#include "sim/flash_pic.h"

namespace tolmak {

namespace {

constexpr int kIdWordCount = 4;
// Words and bytes a line of the store holds.
constexpr std::uint32_t kValuesPerLine = 16;

// What the EEPROM and the flash parts keep alike, in the order the store holds it.
template <typename Part>
void writeCommon(const Part& part, std::ostream& out) {
    out << part.name() << '\n' << std::hex << part.configWord() << '\n';
    for (int k = 0; k < kIdWordCount; ++k)
        out << part.idWord(k) << (k == kIdWordCount - 1 ? '\n' : ' ');
    out << part.programWords() << '\n';
    for (std::uint32_t a = 0; a < part.programWords(); ++a) {
        out << part.programWord(a) << ((a % kValuesPerLine == kValuesPerLine - 1) ? '\n' : ' ');
    }
    out << '\n' << part.dataBytes() << '\n';
    for (std::uint32_t a = 0; a < part.dataBytes(); ++a) {
        out << part.dataByte(a) << ((a % kValuesPerLine == kValuesPerLine - 1) ? '\n' : ' ');
    }
    out << '\n';
}

// The part has been named already; reads the rest of what writeCommon wrote.
template <typename Part>
void readCommon(Part& part, std::istream& in) {
    unsigned config = 0, words = 0, bytes = 0, value = 0;
    if (!(in >> std::hex >> config)) return;
    part.setConfigWord(static_cast<std::uint16_t>(config));
    for (int k = 0; k < kIdWordCount && in >> value; ++k)
        part.setIdWord(k, static_cast<std::uint16_t>(value));
    in >> words;
    for (unsigned a = 0; a < words && in >> value; ++a) {
        if (a < part.programWords()) part.setProgramWord(a, static_cast<std::uint16_t>(value));
    }
    in >> bytes;
    for (unsigned a = 0; a < bytes && in >> value; ++a) {
        if (a < part.dataBytes()) part.setDataByte(a, static_cast<std::uint8_t>(value));
    }
}

}  // namespace

std::string simStorePath() {
    const char* path = std::getenv("TOLMAK_SIM_STORE");
    return path != nullptr ? path : "";
}

bool writeStoredPart(const sim::SimulatedPic& part, std::ostream& out) {
    if (const auto* eeprom = dynamic_cast<const sim::EepromPic*>(&part)) {
        writeCommon(*eeprom, out);
        return true;
    }
    if (const auto* flash = dynamic_cast<const sim::FlashPic*>(&part)) {
        writeCommon(*flash, out);
        // The word at 2008h is the second configuration word on some parts and the factory
        // calibration on others; both are kept, whichever the part has.
        out << flash->config2Word() << ' ' << flash->calibrationWord() << '\n';
        return true;
    }
    return false;
}

void readStoredPart(sim::SimulatedPic& part, std::istream& in) {
    std::string name;
    if (!(in >> name) || name != part.name()) return;
    if (auto* eeprom = dynamic_cast<sim::EepromPic*>(&part)) {
        readCommon(*eeprom, in);
    } else if (auto* flash = dynamic_cast<sim::FlashPic*>(&part)) {
        readCommon(*flash, in);
        unsigned config2 = 0, calibration = 0;
        if (in >> config2 >> calibration) {
            flash->setConfig2Word(static_cast<std::uint16_t>(config2));
            flash->setCalibrationWord(static_cast<std::uint16_t>(calibration));
        }
    }
}

void loadStoredPart(sim::SimulatedPic* part, const std::string& path) {
    if (part == nullptr || path.empty()) return;
    std::ifstream in(path);
    readStoredPart(*part, in);
}

// Written to a file of its own and renamed over the store, so that a run killed while it saves
// leaves the store as it was.
void saveStoredPart(const sim::SimulatedPic* part, const std::string& path) {
    if (part == nullptr || path.empty()) return;
    std::ostringstream text;
    if (!writeStoredPart(*part, text)) return;
    const std::string temporary = path + ".~" + std::to_string(::getpid());
    std::ofstream out(temporary, std::ios::trunc);
    out << text.str();
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(temporary, path, ec);
    if (!out || ec) std::filesystem::remove(temporary, ec);
}

}  // namespace tolmak

#include "shell_core/sim_store.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "sim/eeprom_pic.h"

namespace tolmak {

namespace {

constexpr int kIdWordCount = 4;
// Words and bytes a line of the store holds.
constexpr std::uint32_t kValuesPerLine = 16;

}  // namespace

std::string simStorePath() {
    const char* path = std::getenv("TOLMAK_SIM_STORE");
    return path != nullptr ? path : "";
}

void loadStoredPart(sim::SimulatedPic* part, const std::string& path) {
    auto* eeprom = dynamic_cast<sim::EepromPic*>(part);
    if (eeprom == nullptr || path.empty()) return;
    std::ifstream in(path);
    std::string name;
    if (!(in >> name) || name != eeprom->name()) return;
    unsigned config = 0, words = 0, bytes = 0, value = 0;
    in >> std::hex >> config;
    eeprom->setConfigWord(static_cast<std::uint16_t>(config));
    for (int k = 0; k < kIdWordCount && in >> value; ++k)
        eeprom->setIdWord(k, static_cast<std::uint16_t>(value));
    in >> words;
    for (unsigned a = 0; a < words && a < eeprom->programWords() && in >> value; ++a) {
        eeprom->setProgramWord(a, static_cast<std::uint16_t>(value));
    }
    in >> bytes;
    for (unsigned a = 0; a < bytes && a < eeprom->dataBytes() && in >> value; ++a) {
        eeprom->setDataByte(a, static_cast<std::uint8_t>(value));
    }
}

void writeStoredPart(const sim::EepromPic& part, std::ostream& out) {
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

// Written to a file of its own and renamed over the store, so that a run killed while it saves
// leaves the store as it was.
void saveStoredPart(const sim::SimulatedPic* part, const std::string& path) {
    const auto* eeprom = dynamic_cast<const sim::EepromPic*>(part);
    if (eeprom == nullptr || path.empty()) return;
    const std::string temporary = path + ".~" + std::to_string(::getpid());
    std::ofstream out(temporary, std::ios::trunc);
    writeStoredPart(*eeprom, out);
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(temporary, path, ec);
    if (!out || ec) std::filesystem::remove(temporary, ec);
}

}  // namespace tolmak

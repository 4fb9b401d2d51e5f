#pragma once
// TOLMAK_SIM_STORE names a file that keeps the memory of a simulated EEPROM part between runs
// (program words, data bytes, ID words, configuration word), so that one run can program a part
// and the next read it back. A file that names another part is left alone, and so is a part that
// keeps nothing (an EPROM part, an empty socket).
#include <iosfwd>
#include <string>

namespace tolmak {
namespace sim {
class SimulatedPic;
class EepromPic;
}  // namespace sim

// The store's path from the environment; "" when no store is kept.
std::string simStorePath();

// Fills the part from the store at path when the store names the part.
void loadStoredPart(sim::SimulatedPic* part, const std::string& path);
// Writes the part over the store at path.
void saveStoredPart(const sim::SimulatedPic* part, const std::string& path);

// The store's text for the part: its name, the configuration word, the four ID words, the
// program words and the data bytes, each list after its length, in hex.
void writeStoredPart(const sim::EepromPic& part, std::ostream& out);

}  // namespace tolmak

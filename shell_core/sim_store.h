#pragma once
// TOLMAK_SIM_STORE names a file that keeps the memory of a simulated EEPROM or flash part between
// runs (program words, data bytes, ID words, configuration word, and on a flash part its second
// configuration word and its calibration word at 2008h), so that one run can program a part and
// the next read it back. A file that names another part is left alone, and so is a part that
// keeps nothing (an EPROM part, an empty socket). What the factory fixed (a device ID) is the
// part's own and is not stored.
#include <iosfwd>
#include <string>

namespace tolmak {
namespace sim {
class SimulatedPic;
}  // namespace sim

// The store's path from the environment; "" when no store is kept.
std::string simStorePath();

// Fills the part from the store at path when the store names the part.
void loadStoredPart(sim::SimulatedPic* part, const std::string& path);
// Writes the part over the store at path.
void saveStoredPart(const sim::SimulatedPic* part, const std::string& path);

// The store's text for the part: its name, the configuration word, the four ID words, the
// program words and the data bytes, each list after its length, in hex; a flash part adds a line
// with its second configuration word and its word at 2008h. False (and nothing written) for a
// part that keeps nothing.
bool writeStoredPart(const sim::SimulatedPic& part, std::ostream& out);
// Takes the store's text into the part when it names the part; a store written before flash
// parts were kept (no last line) leaves those words as they are.
void readStoredPart(sim::SimulatedPic& part, std::istream& in);

}  // namespace tolmak

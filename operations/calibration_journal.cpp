#include "operations/calibration_journal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "image/hex_text.h"
#include "platform/synced_append.h"

namespace fs = std::filesystem;

namespace tolmak {

namespace {

constexpr const char* kJournalFolder = "tolmak";
constexpr const char* kJournalName = "calibration.log";
constexpr std::uint16_t kRetlwMask = 0x3F00;
constexpr std::uint16_t kRetlw = 0x3400;
constexpr std::uint16_t kBandgapValues = 3;
constexpr const char* kHidden = "hidden";
// "2027-01-05T05:41:13Z"
constexpr std::size_t kTimeLength = 20;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string timeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::uint16_t> hexWord(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

std::optional<std::uint16_t> twoBits(const std::string& text) {
    if (text.size() != 2 || text.find_first_not_of("01") != std::string::npos) return std::nullopt;
    return static_cast<std::uint16_t>((text[0] - '0') * 2 + (text[1] - '0'));
}

bool isRetlw(std::uint16_t word) {
    return (word & kRetlwMask) == kRetlw;
}

}  // namespace

fs::path calibrationJournalPath() {
    const std::string state = environment("XDG_STATE_HOME");
    fs::path base;
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (!state.empty() && fs::path(state).is_absolute()) {
        base = state;
    } else if (const std::string home = environment("HOME"); !home.empty()) {
        base = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return base / kJournalFolder / kJournalName;
}

std::string bandgapText(std::uint16_t bits) {
    return std::string(1, static_cast<char>('0' + ((bits >> 1) & 1))) +
           static_cast<char>('0' + (bits & 1));
}

std::string journalLine(const JournalEntry& e) {
    std::string line = e.time + " device=" + e.device + " id=" + FormatHex(e.deviceId, 4);
    if (e.calibrationWord) return line + " cal2008=" + FormatHex(*e.calibrationWord, 4);
    line +=
        " osccal=" + (e.oscillatorWord ? FormatHex(*e.oscillatorWord, 4) : std::string(kHidden));
    if (e.bandgapBits) line += " bg=" + bandgapText(*e.bandgapBits);
    return line;
}

std::optional<JournalEntry> parseJournalLine(const std::string& line) {
    std::istringstream in(line);
    JournalEntry e;
    if (!(in >> e.time) || e.time.size() != kTimeLength || e.time.back() != 'Z')
        return std::nullopt;
    bool named = false, identified = false;
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "device") {
            e.device = value;
            named = !value.empty();
        } else if (key == "id") {
            const auto id = hexWord(value);
            if (!id) return std::nullopt;
            e.deviceId = *id;
            identified = true;
        } else if (key == "osccal") {
            if (value != kHidden) {
                e.oscillatorWord = hexWord(value);
                if (!e.oscillatorWord) return std::nullopt;
            }
        } else if (key == "bg") {
            e.bandgapBits = twoBits(value);
            if (!e.bandgapBits || *e.bandgapBits > kBandgapValues) return std::nullopt;
        } else if (key == "cal2008") {
            e.calibrationWord = hexWord(value);
            if (!e.calibrationWord) return std::nullopt;
        }
        // A key this version does not know is passed over, for a later version's lines.
    }
    if (!named || !identified) return std::nullopt;
    return e;
}

WriteOutcome appendToJournal(JournalEntry entry) {
    const fs::path path = calibrationJournalPath();
    if (path.empty()) {
        WriteOutcome outcome;
        outcome.failure = {ENOENT, "neither XDG_STATE_HOME nor HOME is set", kJournalName};
        return outcome;
    }
    entry.time = timeNow();
    return appendLineSynced(path, journalLine(entry));
}

std::optional<JournalEntry> lastSavedCalibration(const std::string& device) {
    const fs::path path = calibrationJournalPath();
    if (path.empty()) return std::nullopt;
    std::ifstream in(path);
    std::optional<JournalEntry> last;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto entry = parseJournalLine(line);
        if (entry && entry->device == device && entry->oscillatorWord &&
            isRetlw(*entry->oscillatorWord))
            last = std::move(entry);
    }
    return last;
}

std::string journalTimeText(const JournalEntry& entry) {
    // "2027-01-05T05:41:13Z" -> "2027-01-05 05:41 UTC"
    return entry.time.substr(0, 10) + " " + entry.time.substr(11, 5) + " UTC";
}

}  // namespace tolmak

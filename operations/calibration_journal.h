#pragma once
// The calibration journal: before any erase of a part with factory calibration, what was read of
// it goes to the end of $XDG_STATE_HOME/tolmak/calibration.log (~/.local/state/tolmak/... when
// XDG_STATE_HOME is not set), flushed to the disk before the erase starts. A command that stops
// or a power cut between the erase and the write-back leaves the part without its values; the
// journal still holds them, so the next run can put them back (offered, never taken unseen).
//
// One line an erase, fields apart by spaces:
//   2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=3470 bg=10
//   2027-01-05T05:41:13Z device=PIC12F683 id=0463 cal2008=2B5C
// osccal is the last program word as read ("hidden" on a code-protected part), bg the two bandgap
// bits (BG1 BG0); id the whole device ID word, revision included.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_writer.h"

namespace tolmak {

struct JournalEntry {
    std::string time;  // UTC, as the line holds it
    std::string device;
    std::uint16_t deviceId = 0;
    std::optional<std::uint16_t> oscillatorWord;  // nothing: hidden by code protection
    std::optional<std::uint16_t> bandgapBits;     // 0-3
    std::optional<std::uint16_t> calibrationWord;
};

// Where the journal is: from XDG_STATE_HOME (an absolute one only) or HOME; empty when neither.
std::filesystem::path calibrationJournalPath();

std::string journalLine(const JournalEntry& entry);
// Nothing for a line that is not one of the journal's.
std::optional<JournalEntry> parseJournalLine(const std::string& line);

// Adds the entry, stamped with the time now, to the journal; empty on success.
WriteOutcome appendToJournal(JournalEntry entry);

// The journal's last entry for the device whose oscillator word was a RETLW: the value a part of
// that device had before an erase. Nothing when the journal holds none.
std::optional<JournalEntry> lastSavedCalibration(const std::string& device);

// The entry's time as a message shows it: "2027-01-05 05:41 UTC".
std::string journalTimeText(const JournalEntry& entry);
// The two bandgap bits as the status panel shows them: "10".
std::string bandgapText(std::uint16_t bits);

}  // namespace tolmak

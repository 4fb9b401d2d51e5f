// The factory calibration kept across an erase: read from the part before anything erases it,
// noted in the calibration journal, written back after, whatever the image holds there. The
// configuration area's values (the bandgap bits) go back in the erase's own power cycle; the
// oscillator word in the next, as soon as the counter can reach the last program word again. A
// part whose oscillator word is already lost is not programmed with nothing in its place.
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "image/pic_addresses.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/calibration_journal.h"
#include "operations/command_options.h"
#include "operations/device_id.h"
#include "operations/device_passes.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

// An oscillator calibration word is a RETLW: 34xxh.
constexpr std::uint16_t kRetlwMask = 0x3F00;
constexpr std::uint16_t kRetlw = 0x3400;
constexpr std::uint16_t kRetlwValue = 0x00FF;
// How long the note that the user's value replaces the part's own stays on the screen.
constexpr double kGivenValueShownSeconds = 2;
// From the device ID to the configuration word, and on to 2008h.
constexpr int kIdToConfigSteps = kConfigWordSteps - kDeviceIdSteps;
constexpr int kIdToSecondWordSteps = kSecondWordSteps - kDeviceIdSteps;

// What goes back after the erase.
struct Kept {
    std::optional<std::uint16_t> oscillatorWord;
    std::optional<std::uint16_t> bandgapBits;  // as they stand in the configuration word
    std::optional<std::uint16_t> calibrationWord;
};
Kept gKept;

FactoryCalibration calibrationKind() {
    return familyTraits(gDevice.Family).calibration;
}

std::uint16_t bandgapMask() {
    const FlashTraits* flash = currentFlash();
    return flash ? flash->factoryConfigBits : 0;
}

// The bandgap bits as a number 0-3, and back into their place in the configuration word.
std::uint16_t bandgapValue(std::uint16_t configBits) {
    const std::uint16_t mask = bandgapMask();
    return mask == 0 ? 0
                     : static_cast<std::uint16_t>((configBits & mask) >> std::countr_zero(mask));
}
std::uint16_t bandgapInPlace(std::uint16_t value) {
    const std::uint16_t mask = bandgapMask();
    return mask == 0 ? 0 : static_cast<std::uint16_t>((value << std::countr_zero(mask)) & mask);
}

bool isRetlw(std::uint16_t word) {
    return (word & kRetlwMask) == kRetlw;
}

// The value the user gave for a lost oscillator word, as a RETLW.
std::optional<std::uint16_t> givenOscillatorWord() {
    const std::optional<std::uint16_t> word = userOscillatorCalibration();
    if (!word) return std::nullopt;
    // A bare calibration byte becomes the RETLW that returns it.
    if (!isRetlw(*word)) return static_cast<std::uint16_t>(kRetlw | (*word & kRetlwValue));
    return *word;
}

bool codeProtected(std::uint16_t config) {
    const std::uint16_t cp = gDevice.CP0Mask | gDevice.CP1Mask;
    return cp != 0 && (config & cp) != cp;
}

// What is read of the part before an erase.
struct PartRead {
    std::uint16_t lastWord = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t config = 0;
    std::uint16_t at2008 = 0;
};

// The last program word, the device ID and the configuration word of the part in the socket.
PartRead readOscillatorWordAndBandgap() {
    PartRead r;
    PoweredUp power;
    stepAddress(gDevice.ProgramSize - 1);
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    r.lastWord = ReadWord();
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kDeviceIdSteps);
    SendCommand(kCmdReadProgramData);
    r.deviceId = ReadWord();
    stepAddress(kIdToConfigSteps);
    SendCommand(kCmdReadProgramData);
    r.config = ReadWord();
    return r;
}

PartRead readIdAndWordAt2008() {
    PartRead r;
    PoweredUp power;
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kDeviceIdSteps);
    SendCommand(kCmdReadProgramData);
    r.deviceId = ReadWord();
    stepAddress(kIdToSecondWordSteps);
    SendCommand(kCmdReadProgramData);
    r.at2008 = ReadWord();
    return r;
}

std::uint16_t readWordAt2008() {
    PoweredUp power;
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kSecondWordSteps);
    SendCommand(kCmdReadProgramData);
    return ReadWord();
}

bool refuse(const std::string& line1, const std::string& line2) {
    // line2 ends its sentence: batch mode joins the lines into one.
    MessageBox(kBoxError, kModeOk, line1, line2 + ".", gCommandOptions.CalibrationHint);
    return false;
}

bool failed(unsigned address, unsigned expected, unsigned read) {
    ShowFailure(failureReport("Programming Failed ", kModeEscOnly,
                              programFailed(address, expected, read), false));
    return false;
}

// What was read goes to the journal before the erase; a journal that cannot be written stops the
// command, since the part's values would then be kept nowhere but in this run.
bool journalled(const PartRead& read, bool oscillatorWordAndBandgap) {
    JournalEntry entry;
    entry.device = gDevice.Name;
    entry.deviceId = read.deviceId;
    if (oscillatorWordAndBandgap) {
        if (!codeProtected(read.config)) entry.oscillatorWord = read.lastWord;
        entry.bandgapBits = bandgapValue(read.config);
    } else {
        entry.calibrationWord = read.at2008;
    }
    const WriteOutcome written = appendToJournal(entry);
    if (written) return true;
    MessageBox(kBoxError, kModeOk,
               "Calibration journal not written, nothing erased:", written.failure.text(),
               "Set XDG_STATE_HOME to a folder that can be written");
    return false;
}

std::string savedText(const JournalEntry& saved) {
    std::string text = hexText(*saved.oscillatorWord) + "h";
    if (saved.bandgapBits) text += " BG " + bandgapText(*saved.bandgapBits);
    return text + " of " + journalTimeText(saved);
}

// A value that goes into the part in the place of its own: said each time, once the journal
// holds what was read (a command that stops before the erase says nothing of values it never
// put in).
struct Note {
    std::string line1, line2, line3;
};

void say(const Note& note) {
    GivenValueBox(kGivenValueShownSeconds, note.line1, note.line2, note.line3);
}

// The bandgap bits that go back: the part's own, unless they read as an erase leaves them and a
// value was given (the journal's with its oscillator word, else the user's).
std::uint16_t bandgapToKeep(std::uint16_t partBits, std::optional<std::uint16_t> saved,
                            std::vector<Note>& notes) {
    const std::uint16_t mask = bandgapMask();
    if (partBits != mask) return partBits;
    const std::optional<std::uint16_t> given = saved ? saved : userBandgapBits();
    if (!given) return partBits;
    const std::uint16_t bits = bandgapInPlace(*given);
    if (bits == partBits) return partBits;
    notes.push_back({"Bandgap bits read 11 (erased):",
                     std::string(saved ? "the saved " : "the given ") + bandgapText(*given) +
                         " go in their place",
                     ""});
    return bits;
}

}  // namespace

std::optional<std::uint16_t> keptOscillatorWord() {
    return gKept.oscillatorWord;
}

std::uint16_t factoryBandgapFor(std::uint16_t partConfig) {
    const std::uint16_t mask = bandgapMask();
    if (mask == 0) return 0;
    std::vector<Note> notes;
    const std::uint16_t bits =
        bandgapToKeep(static_cast<std::uint16_t>(partConfig & mask), std::nullopt, notes);
    for (const Note& note : notes) say(note);
    return bits;
}

void noteCalibrationRead(std::uint16_t lastProgramWord, std::uint16_t configWord,
                         std::uint16_t at2008) {
    switch (calibrationKind()) {
        case FactoryCalibration::None:
            return;
        case FactoryCalibration::OscillatorWordAndBandgap:
            gCalibration.oscillatorWord = lastProgramWord;
            gCalibration.bandgapBits = configWord & bandgapMask();
            // A protected part's word reads 0 whatever it holds: hidden, not known to be lost.
            gCalibration.oscillatorWordHidden = codeProtected(configWord);
            gCalibration.oscillatorWordLost =
                !gCalibration.oscillatorWordHidden && !isRetlw(lastProgramWord);
            break;
        case FactoryCalibration::CalibrationWord2008:
            gCalibration.calibrationWord = at2008;
            break;
    }
    gCalibration.read = true;
}

namespace {

// What goes back for a part whose oscillator word is lost or hidden: the journal's value when
// the user takes it (asked for with --osccal saved, or accepted where the refusal offers it),
// else the user's; false when the command must stop (the user has been told why).
bool keepForLostWord(const PartRead& read, bool unreadable, CalibrationUse use,
                     std::vector<Note>& notes) {
    const auto partBandgap = static_cast<std::uint16_t>(read.config & bandgapMask());
    gCalibration.oscillatorWordLost = !unreadable;
    const std::string line1 =
        unreadable ? "Oscillator calibration unreadable:" : "Oscillator calibration lost:";
    const std::string line2 = unreadable ? "the part is code protected; erasing loses it"
                                         : "last word " + hexText(read.lastWord) + "h is no RETLW";
    std::optional<JournalEntry> saved;
    if (gCommandOptions.SavedCalibration) {
        saved = lastSavedCalibration(gDevice.Name);
        if (!saved) {
            MessageBox(kBoxError, kModeOk, line1, line2,
                       "No saved calibration of a " + gDevice.Name + " in the journal");
            return false;
        }
    }
    const auto given = givenOscillatorWord();
    if (!saved && !given && (unreadable || use == CalibrationUse::Program)) {
        if (auto last = lastSavedCalibration(gDevice.Name)) {
            if (!frontEnd().offerSavedCalibration(line1, line2, savedText(*last))) return false;
            saved = std::move(last);
        }
    }
    if (saved) {
        // The journal's last value may be another part's of the same device: said with its time.
        notes.push_back({line1,
                         "the saved " + hexText(*saved->oscillatorWord) + "h goes in its place",
                         "(read " + journalTimeText(*saved) + ")"});
        gKept.oscillatorWord = saved->oscillatorWord;
        gKept.bandgapBits = bandgapToKeep(partBandgap, saved->bandgapBits, notes);
        return true;
    }
    if (given) {
        // A value kept in the settings would otherwise go into every later part that lost its
        // own without the user knowing.
        notes.push_back({line1, "the given " + hexText(*given) + "h goes in its place", ""});
        gKept.oscillatorWord = *given;
        gKept.bandgapBits = bandgapToKeep(partBandgap, std::nullopt, notes);
        return true;
    }
    // Erasing loses nothing the part still had; programming would leave it without a value, and
    // a protected part's erase would take a word that may still be good.
    if (unreadable || use == CalibrationUse::Program) return refuse(line1, line2);
    gKept.bandgapBits = bandgapToKeep(partBandgap, std::nullopt, notes);
    return true;
}

}  // namespace

bool saveCalibrationBeforeErase(CalibrationUse use) {
    gKept = {};
    switch (calibrationKind()) {
        case FactoryCalibration::None:
            return true;
        case FactoryCalibration::CalibrationWord2008: {
            const PartRead read = readIdAndWordAt2008();
            gKept.calibrationWord = read.at2008;
            noteCalibrationRead(0, 0, read.at2008);
            return journalled(read, false);
        }
        case FactoryCalibration::OscillatorWordAndBandgap:
            break;
    }
    const PartRead read = readOscillatorWordAndBandgap();
    noteCalibrationRead(read.lastWord, read.config, 0);
    const auto partBandgap = static_cast<std::uint16_t>(read.config & bandgapMask());
    std::vector<Note> notes;
    // Code protection hides program memory: the word reads as 0, whatever the part holds.
    const bool unreadable = codeProtected(read.config);
    if (!unreadable && isRetlw(read.lastWord)) {
        gKept.oscillatorWord = read.lastWord;
        gKept.bandgapBits = bandgapToKeep(partBandgap, std::nullopt, notes);
    } else if (!keepForLostWord(read, unreadable, use, notes)) {
        return false;
    }
    if (!journalled(read, true)) return false;
    for (const Note& note : notes) say(note);
    return true;
}

bool restoreCalibrationInEraseCycle() {
    const FlashTraits* flash = currentFlash();
    if (!flash || !gKept.bandgapBits) return true;
    const std::uint16_t mask = bandgapMask();
    // The erase left the bits at 1; a configuration write can only clear bits, so the word
    // written clears those that differ from the part's and leaves every other bit erased for the
    // final configuration word.
    const auto config = static_cast<std::uint16_t>((blank() & ~mask) | *gKept.bandgapBits);
    if (config == blank()) return true;
    stepAddress(kConfigWordSteps);
    const std::uint16_t r = writeConfigurationLocation(config);
    if ((r & mask) != *gKept.bandgapBits) return failed(kConfigAddress14, config, r);
    return true;
}

bool restoreCalibrationAfterErase() {
    const FlashTraits* flash = currentFlash();
    if (!flash) return true;
    if (gKept.calibrationWord) {
        if (readWordAt2008() == *gKept.calibrationWord) return true;
        PoweredUp power;
        loadConfigurationArea(kConfigAreaReadLoad);
        stepAddress(kSecondWordSteps);
        const std::uint16_t r = writeConfigurationLocation(*gKept.calibrationWord);
        if (r != *gKept.calibrationWord)
            return failed(kSecondWordAddress14, *gKept.calibrationWord, r);
        gCalibration.calibrationWord = r;
        return true;
    }
    if (gKept.oscillatorWord) {
        PoweredUp power;
        const Pass program = passFor(0);
        stepAddress(gDevice.ProgramSize - 1);
        SendCommand(program.load);
        LoadWord(*gKept.oscillatorWord);
        runWriteCycle(flash->programWrite);
        SendCommand(program.read);
        const std::uint16_t r = ReadWord() & program.mask;
        if (r != *gKept.oscillatorWord)
            return failed(gDevice.ProgramSize - 1, *gKept.oscillatorWord, r);
    }
    // The status panel shows what the part holds now.
    if (gKept.oscillatorWord) {
        gCalibration.oscillatorWord = *gKept.oscillatorWord;
        gCalibration.oscillatorWordLost = gCalibration.oscillatorWordHidden = false;
    }
    if (gKept.bandgapBits) gCalibration.bandgapBits = *gKept.bandgapBits;
    return true;
}

}  // namespace tolmak

// The Program and Verify commands and the configuration word's write: the steps every family
// shares. How a family writes its words is in device_timed_writes.cpp and device_pulses.cpp,
// reading in device_reading.cpp, what they share in device_passes.h.
#include "operations/device_operations.h"

#include <cmath>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/device_commands.h"
#include "operations/device_passes.h"
#include "operations/serial_number.h"
#include "platform/time_of_day.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kFusePulses = 101;
constexpr std::size_t kMaxListedErrors = 11;
constexpr double kTooManyErrorsSeconds = 2;
// Hex digits of the addresses and of the data bytes in the error list.
constexpr int kAddressDigits = 3;
constexpr int kDataByteDigits = 2;

// The program words a pass walks: a part with a factory calibration area leaves it alone for
// verifies, and for programming while the area is protected.
int programWordsToWalk(const Pass& p, bool programming) {
    const PartQuirks quirks = currentTraits().quirks;
    if (p.data || quirks.calibrationAreaFrom == 0) return p.count;
    if (!programming || !quirks.protectsCalibration) return quirks.calibrationAreaFrom;
    // Protection bits protect at 0.
    const std::uint16_t guard = gDevice.DataProtectMask;
    return (ReadConfigWord() & guard) != guard ? quirks.calibrationAreaFrom : p.count;
}

void showErrorList(const std::vector<Difference>& errors, bool dataPass) {
    const int digits = dataPass ? kDataByteDigits : familyTraits(gDevice.Family).wordHexDigits;
    std::vector<std::string> lines;
    for (const Difference& e : errors) {
        lines.push_back(FormatHex(e.address, kAddressDigits) + " " + FormatHex(e.expected, digits) +
                        " " + FormatHex(e.read, digits));
    }
    frontEnd().errorList(lines);
}

// A write buffer of several words is read back only at its last word while it is written; without
// the verify that follows, the whole memory is read back, so that a word that did not take is
// still reported.
Stop readBackBlocks(const Pass& p) {
    const FamilyTraits& family = familyTraits(gDevice.Family);
    if (p.data || family.writeBufferWords <= 1 || gSettings.AutoVerify == 1) return {};
    PoweredUp power;
    const std::vector<Difference> d =
        compareWithImage(p, {.maxDifferences = 1, .skipsCalibrationWord = false});
    if (d.empty()) return {};
    return programFailed(d.front().address, d.front().expected, d.front().read);
}

// Writes the configuration word: a timed write for the EEPROM family, pulses for the others.
void writeConfigWord(std::uint16_t word) {
    if (!counterStartsAtConfigWord()) {
        SendCommand(kCmdLoadConfiguration);
        LoadWord(word);
        for (int i = 0; i < kConfigWordSteps; ++i) SendCommand(kCmdIncrementAddress);
    }
    if (familyTraits(gDevice.Family).timedWriteCycles) {
        SendCommand(kCmdLoadProgramData);
        LoadWord(word);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(writeWaitAtLeast(kFuseWriteUnits));
    } else {
        for (int i = 0; i < kFusePulses; ++i) ProgramWord(word);
    }
}

// The seconds since the start, rounded as the time of day was when the command began.
long secondsSince(double start, double roundedStart) {
    return std::lround(secondsElapsed(start, secondsSinceMidnight()) - (roundedStart - start));
}

// Program memory, then data memory when the image holds data for the part.
OpResult programMemories(bool withData) {
    ProgressBox("Programming ...", 0);
    if (const OpResult r = ProgramPass(0); r != OpResult::Ok) return r;
    if (!withData) return OpResult::Ok;
    ProgressBox("Programming Data ...", 0);
    return ProgramPass(1);
}

// The verify after programming, from a powered-down part.
OpResult verifyMemories(bool withData) {
    PowerDown();
    ProgressBox("Verifying ...", 0);
    if (const OpResult r = VerifyPass(0); r != OpResult::Ok) return r;
    if (!withData) return OpResult::Ok;
    ProgressBox("Verifying Data ...", 0);
    return VerifyPass(1);
}

}  // namespace

// ---- Program and verify

OpResult reportCancelled(const std::string& holds, const std::string& more) {
    const CommandNotes& notes = commandNotes();
    const std::string where = notes.cancelledAt ? "Cancelled at " + hexText(*notes.cancelledAt) +
                                                      " of " + hexText(notes.cancelledOf) + "."
                                                : "Cancelled.";
    MessageBox(kBoxWarning, kModeOk, where, holds, more);
    return OpResult::Interrupted;
}

std::string calibrationAfterCancel() {
    if (familyTraits(gDevice.Family).calibration != FactoryCalibration::None) {
        return commandNotes().erased ? "Its factory calibration is back."
                                     : "Its factory calibration is untouched.";
    }
    if (gDevice.CalibrationWord == 1) return "Its calibration word is untouched.";
    return "";
}

OpResult ProgramPass(int data) {
    Pass p = passFor(data);
    p.count = programWordsToWalk(p, true);
    Stop stop;
    {
        PoweredUp power;
        switch (familyTraits(gDevice.Family).algorithm) {
            case ProgramAlgorithm::Pulses:
                stop = pulsePass(p);
                break;
            case ProgramAlgorithm::FlashBlocks:
                stop = flashPass(p);
                break;
            case ProgramAlgorithm::TimedWrites:
                stop = timedWritePass(p);
                break;
        }
    }
    if (!stop.failed) stop = readBackBlocks(p);
    ProgressBox("off", 0);
    if (!stop.failed) return OpResult::Ok;
    if (stop.cancelled) return OpResult::Interrupted;
    ShowFailure(failureReport("Programming Failed ", kModeEscOnly, stop, p.data));
    return OpResult::Failed;
}

OpResult VerifyPass(int data) {
    Pass p = passFor(data);
    p.count = programWordsToWalk(p, false);
    std::vector<Difference> differences;
    bool cancelled = false;
    {
        PoweredUp power;
        differences = compareWithImage(
            p, {.maxDifferences = 1, .skipsCalibrationWord = false, .cancelled = &cancelled});
    }
    ProgressBox("off", 0);
    if (cancelled) return OpResult::Interrupted;
    if (differences.empty()) return OpResult::Ok;
    const Difference& d = differences.front();
    ShowFailure(failureReport("Verifying Failed ", kModeOk,
                              programFailed(d.address, d.expected, d.read), p.data));
    return OpResult::Failed;
}

OpResult VerifyDevice() {
    ProgressBox("Verifying Program ...", 0);
    for (int data = 0;; data = 1) {
        Pass p = passFor(data);
        p.count = programWordsToWalk(p, false);
        std::vector<Difference> errors;
        bool cancelled = false;
        {
            PoweredUp power;
            errors = compareWithImage(p, {.maxDifferences = kMaxListedErrors,
                                          .skipsCalibrationWord = true,
                                          .cancelled = &cancelled});
        }
        ProgressBox("off", 0);
        if (cancelled) {
            return reportCancelled(
                "The part is as it was.",
                errors.empty() ? "No difference up to there."
                               : std::to_string(errors.size()) + " difference(s) up to there.");
        }
        if (errors.size() >= kMaxListedErrors)
            MessageBox(kBoxError, kTooManyErrorsSeconds, "", "Too many Errors", "");
        if (!errors.empty()) {
            showErrorList(errors, p.data);
            return OpResult::Failed;
        }
        if (data == 0 && gDevice.DataSize > 0) {
            ProgressBox("Verifying Data...", 0);
            continue;
        }
        MessageBox(kBoxInfo, kModeOk, "",
                   data == 1 ? "ProgMem and DataMem are OK" : "ProgMem is OK", "");
        return OpResult::Ok;
    }
}

OpResult ProgramDevice() {
    const double start = secondsSinceMidnight();
    const double roundedStart = std::round(start);
    const bool withData = gDevice.DataSize > 0 && gImage.DataPresent;
    // A stop asked for before the part is touched (while SN.INI was awaited) keeps it whole.
    if (CancelRequested()) {
        MessageBox(kBoxWarning, kModeOk, "Cancelled.", "The part is as it was.", "");
        return OpResult::Interrupted;
    }
    if (currentFlash()) {
        // A flash part keeps its factory calibration, or is not touched at all.
        if (const OpResult erased = eraseFlashPart(true); erased != OpResult::Ok) return erased;
        commandNotes().erased = true;
    } else if (familyTraits(gDevice.Family).erasedBeforeProgramming) {
        EraseDevice();
        commandNotes().erased = true;
    }
    // The passes stop only between words, and only after the erase has put the factory
    // calibration back.
    if (const OpResult r = programMemories(withData); r != OpResult::Ok) {
        if (r != OpResult::Interrupted) return OpResult::Failed;
        return reportCancelled("Partly programmed, no fuses written.", calibrationAfterCancel());
    }
    if (gSettings.AutoVerify == 1) {
        if (const OpResult r = verifyMemories(withData); r != OpResult::Ok) {
            if (r != OpResult::Interrupted) return OpResult::Failed;
            return reportCancelled("Programmed, not verified, no fuses.", calibrationAfterCancel());
        }
    }
    if (ProgramFuses() != OpResult::Ok) return OpResult::Failed;
    const long seconds = secondsSince(start, roundedStart);
    MessageBox(
        kBoxMessage, kModeOk, "",
        "Total time" + std::string(seconds >= 0 ? " " : "") + std::to_string(seconds) + " sec", "");
    if (gSettings.IDType == 2) {
        IncrementId();
        StatusPanel();
    }
    return OpResult::Ok;
}

// ---- Configuration word

std::uint16_t configWordToWrite() {
    // The part is read only when it has bits of its own to keep.
    std::uint16_t part = 0;
    if (keptConfigBits(gDevice) != 0) {
        part = ReadConfigWord();
        // Bandgap bits that read 11 (erased) take the value the user gave for them, if any.
        const std::uint16_t bandgap = currentFlash() ? currentFlash()->factoryConfigBits : 0;
        part = static_cast<std::uint16_t>((part & ~bandgap) | factoryBandgapFor(part));
    }
    gImage.ConfigWord = writtenConfigWord(gDevice, gImage.ConfigWord, part);
    return gImage.ConfigWord;
}

ConfigComparison compareConfigWords(std::uint16_t imageWord, std::uint16_t imageWord2) {
    ConfigComparison c;
    c.read = ReadConfigWord();
    const std::uint16_t expected = writtenConfigWord(gDevice, imageWord, c.read);
    const std::uint16_t mask = comparedConfigBits(gDevice, expected);
    c.agrees = (c.read & mask) == (expected & mask);
    if (!c.agrees) return c;
    if (const std::uint16_t mask2 = comparedConfig2Bits(gDevice); mask2 != 0) {
        c.read2 = ReadSecondConfigWord();
        c.agrees2 = (c.read2 & mask2) == (imageWord2 & mask2);
        c.agrees = c.agrees2;
    }
    return c;
}

void announceFuses(std::uint16_t word) {
    ProgressBox("Blowing fuses to 0x" + hexText(word) + " ...", 0);
    ProgressBox("off", kHoldBeforeFuses);
}

OpResult fusesOutcome(const FuseCheck& check) {
    OpResult result = OpResult::Ok;
    if (check.verified) {
        ProgressBox("off", kHoldAfterFuses);
    } else {
        ProgressBox("off", 0);
        FailureReport report{.kind = kBoxError,
                             .mode = kModeOk,
                             .title = "Fuse Failure ",
                             .line3 = "0x" + hexText(check.written) + "  0x" + hexText(check.read),
                             .labelled = check.word + ", wanted " + hexText(check.written) +
                                         ", read " + hexText(check.read),
                             .hint = {}};
        // Bits that read 0 where the word wants 1: such a write cannot set them.
        if (check.clearsBitsOnly && (check.written & ~check.read) != 0) {
            report.hint = {kBoxInfo, kModeOk, "A bit at 0 goes back to 1 only",
                           "with an erase of the whole part:", "erase it, then program again."};
        }
        ShowFailure(report);
        result = OpResult::Failed;
    }
    StatusPanel();
    return result;
}

OpResult ProgramFuses() {
    if (currentFlash()) return programFlashFuses();
    const std::uint16_t word = configWordToWrite();
    announceFuses(word);
    const std::uint16_t mask = comparedConfigBits(gDevice, word);
    std::uint16_t r;
    {
        PoweredUp power;
        writeConfigWord(word);
        ProgressBox("Verifying fuses ...", 0);
        SendCommand(kCmdReadProgramData);
        r = ReadWord() & mask;
    }
    return fusesOutcome({.written = word, .read = r, .verified = (word & mask) == r});
}

}  // namespace tolmak

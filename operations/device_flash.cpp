// The flash families: program memory written a write buffer at a time (the buffer filled from the
// image, blank words included, then one write), data bytes and configuration locations one at a
// time, each write self-timed or ended by the family's end command; the family's erase with the
// factory calibration kept; the configuration words with code protection last.
#include <array>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/device_operations.h"
#include "operations/device_passes.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kLargestWriteBuffer = 8;

const FlashTraits& flash() {
    return *currentFlash();
}

// One aligned block of program memory from the image: written unless every word is blank (an
// erased part holds blank words already). The counter stands on the block's first word and is
// left on the next block's.
Stop writeBlock(const Pass& p, int first, int words) {
    std::array<std::uint16_t, kLargestWriteBuffer> block{};
    bool blankBlock = true;
    for (int k = 0; k < words; ++k) {
        // Locations past the memory's end pad the buffer with blank words.
        block[k] = first + k < p.count ? p.entry(first + k) & p.mask : p.mask;
        blankBlock = blankBlock && block[k] == p.mask;
    }
    if (blankBlock) {
        stepAddress(words);
        return {};
    }
    // Every latch is loaded, so that none writes a word left from the block before.
    for (int k = 0; k < words; ++k) {
        if (k > 0) SendCommand(kCmdIncrementAddress);
        SendCommand(p.load);
        LoadWord(block[k]);
    }
    runWriteCycle(flash().programWrite);
    // The counter stands on the block's last word: it shows whether the write took.
    SendCommand(p.read);
    const std::uint16_t r = ReadWord() & p.mask;
    const int last = first + words - 1;
    if (r != block[words - 1]) return programFailed(last, block[words - 1], r);
    SendCommand(kCmdIncrementAddress);
    return {};
}

Stop writeDataMemory(const Pass& p) {
    for (int a = 0; a < p.count; ++a) {
        if (progressAt(a, p.count)) return cancelledAt(a, p.count);
        // Erased bytes read 0FFh already.
        const std::uint16_t value = p.entry(a);
        if (value != kDataByteMask) {
            SendCommand(p.load);
            LoadWord(value);
            runWriteCycle(flash().dataWrite);
            SendCommand(p.read);
            const std::uint16_t r = ReadWord() & p.mask;
            if (r != value) return programFailed(a, value, r);
        }
        SendCommand(kCmdIncrementAddress);
    }
    return {};
}

// The four ID words after program memory; a failure names the ID word.
Stop writeIdWords() {
    loadConfigurationArea(blank());
    for (int k = 0; k < kIdWordCount; ++k) {
        const std::uint16_t value = GetIdWord(k);
        const std::uint16_t r = writeConfigurationLocation(value) & blank();
        if (r != value) return idWordFailed(k, value, r);
        SendCommand(kCmdIncrementAddress);
    }
    return {};
}

bool codeOrDataProtected(std::uint16_t config) {
    const std::uint16_t guard = gDevice.CP0Mask | gDevice.CP1Mask | gDevice.DataProtectMask;
    return guard != 0 && (config & guard) != guard;
}

// Writes one configuration word where Load Configuration and the steps put the counter; the word
// read back through the mask.
std::uint16_t writeConfigWordAt(int steps, std::uint16_t word, std::uint16_t mask) {
    PoweredUp power;
    loadConfigurationArea(word);
    stepAddress(steps);
    return writeConfigurationLocation(word) & mask;
}

}  // namespace

const FlashTraits* currentFlash() {
    return familyTraits(gDevice.Family).flash;
}

void stepAddress(int steps) {
    for (int i = 0; i < steps; ++i) SendCommand(kCmdIncrementAddress);
}

void runWriteCycle(const FlashWrite& write) {
    SendCommand(write.begin);
    FineWait(write.waitFineUnits);
    if (write.end == kNoCommand) return;
    SendCommand(write.end);
    FineWait(flash().dischargeFineUnits);
}

std::uint16_t writeConfigurationLocation(std::uint16_t word) {
    SendCommand(kCmdLoadProgramData);
    LoadWord(word);
    runWriteCycle(flash().configWrite);
    SendCommand(kCmdReadProgramData);
    return ReadWord();
}

Stop flashPass(const Pass& p) {
    if (p.data) return writeDataMemory(p);
    const int words = familyTraits(gDevice.Family).writeBufferWords;
    for (int first = 0; first < p.count; first += words) {
        if (progressAt(first, p.count)) return cancelledAt(first, p.count);
        if (const Stop stop = writeBlock(p, first, words); stop.failed) return stop;
    }
    if (gSettings.ProgramID == 1) return writeIdWords();
    return {};
}

bool flashEraseSequence() {
    const FlashTraits& f = flash();
    const std::uint16_t b = blank();
    // Every erase leaves the counter at 2000h, where the calibration goes back at once.
    switch (f.erase) {
        case FlashErase::None:
            return true;
        case FlashErase::BulkAtConfiguration: {
            // With the counter in the configuration area the program erase takes the IDs and the
            // configuration word too, code protection included; data memory goes after it.
            PoweredUp power;
            loadConfigurationArea(b);
            SendCommand(kCmdBulkEraseProgram);
            FineWait(f.eraseFineUnits);
            SendCommand(kCmdBulkEraseData);
            FineWait(f.eraseFineUnits);
            return restoreCalibrationInEraseCycle();
        }
        case FlashErase::BulkUnderBegin: {
            // The bulk erases do not clear a protected part: its protection goes with the setup
            // erase at the configuration word, which takes everything.
            if (codeOrDataProtected(ReadConfigWord())) {
                PoweredUp power;
                loadConfigurationArea(b);
                stepAddress(kConfigWordSteps);
                SendCommand(kCmdClearProtection1);
                SendCommand(kCmdClearProtection2);
                SendCommand(kCmdBeginProgramming);
                FineWait(f.setupEraseFineUnits);
            }
            // With the counter in the configuration area the program erase takes the IDs and the
            // configuration word too.
            PoweredUp power;
            loadConfigurationArea(b);
            SendCommand(kCmdLoadProgramData);
            LoadWord(b);
            SendCommand(kCmdBulkEraseProgram);
            SendCommand(kCmdBeginProgramming);
            FineWait(f.eraseFineUnits);
            SendCommand(kCmdLoadDataMemory);
            LoadWord(b);
            SendCommand(kCmdBulkEraseData);
            SendCommand(kCmdBeginProgramming);
            FineWait(f.eraseFineUnits);
            return restoreCalibrationInEraseCycle();
        }
        case FlashErase::ChipErase: {
            PoweredUp power;
            loadConfigurationArea(b);
            SendCommand(kCmdChipErase);
            FineWait(f.eraseFineUnits);
            return restoreCalibrationInEraseCycle();
        }
    }
    return true;
}

OpResult eraseFlashPart(bool forProgram) {
    if (!saveCalibrationBeforeErase(forProgram ? CalibrationUse::Program : CalibrationUse::Erase))
        return OpResult::Refused;
    if (!flashEraseSequence() || !restoreCalibrationAfterErase()) return OpResult::Failed;
    // The image follows the part: its last word is the calibration that went back.
    if (const auto word = keptOscillatorWord(); word && forProgram)
        SetProgramWord(gDevice.ProgramSize - 1, *word);
    return OpResult::Ok;
}

OpResult programFlashFuses() {
    // The factory's bits (the bandgap bits) come from the part, whatever the image holds.
    const std::uint16_t word = configWordToWrite();
    const std::uint16_t mask = comparedConfigBits(gDevice, word);
    const std::uint16_t mask2 = comparedConfig2Bits(gDevice);
    const bool second = mask2 != 0;
    if (second) gImage.ConfigWord2 &= mask2;
    const std::uint16_t word2 = gImage.ConfigWord2;
    announceFuses(word);
    // The second word has no protection bits: it goes first, so that nothing is written after
    // the code protection of 2007h.
    std::uint16_t r2 = word2;
    if (second) r2 = writeConfigWordAt(kSecondWordSteps, word2, mask2);
    ProgressBox("Verifying fuses ...", 0);
    const std::uint16_t r = writeConfigWordAt(kConfigWordSteps, word, mask);
    const bool first = r != (word & mask);
    // A flash part's configuration write, where it does not erase the word first or the part is
    // protected, can only clear bits.
    return fusesOutcome({.written = first ? word : word2,
                         .read = first ? r : r2,
                         .verified = !first && r2 == word2,
                         .word = first ? "configuration word" : "second configuration word",
                         .clearsBitsOnly = true});
}

}  // namespace tolmak

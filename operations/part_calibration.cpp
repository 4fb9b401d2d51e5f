// The factory calibration kept across an erase: read from the part before anything erases it,
// written back after, whatever the image holds there. A part whose oscillator word is already lost
// is not programmed with nothing in its place.
#include <optional>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/device_passes.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

// An oscillator calibration word is a RETLW: 34xxh.
constexpr std::uint16_t kRetlwMask = 0x3F00;
constexpr std::uint16_t kRetlw = 0x3400;
constexpr std::uint16_t kRetlwValue = 0x00FF;
// How long the note that the user's value replaces the part's own stays on the screen.
constexpr double kGivenValueShownSeconds = 2;

// What goes back after the erase.
struct Kept {
    std::optional<std::uint16_t> oscillatorWord;
    std::optional<std::uint16_t> bandgapBits;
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

// The last program word and the configuration word of the part in the socket.
void readOscillatorWordAndBandgap(std::uint16_t& lastWord, std::uint16_t& config) {
    PoweredUp power;
    stepAddress(gDevice.ProgramSize - 1);
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    lastWord = ReadWord();
    loadConfigurationArea(kConfigAreaReadLoad);
    readConfigurationArea(nullptr, &config);
}

std::uint16_t readWordAt2008() {
    PoweredUp power;
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kSecondWordSteps);
    SendCommand(kCmdReadProgramData);
    return ReadWord();
}

bool refuse(const std::string& line1, const std::string& line2) {
    MessageBox(kBoxError, kModeOk, line1, line2, "Give it in Settings, Calibration or --osccal");
    return false;
}

bool failed(unsigned address, unsigned expected, unsigned read) {
    ShowFailure(failureReport("Programming Failed ", kModeEscOnly,
                              programFailed(address, expected, read), false));
    return false;
}

}  // namespace

std::optional<std::uint16_t> keptOscillatorWord() {
    return gKept.oscillatorWord;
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

bool saveCalibrationBeforeErase(CalibrationUse use) {
    gKept = {};
    switch (calibrationKind()) {
        case FactoryCalibration::None:
            return true;
        case FactoryCalibration::CalibrationWord2008:
            gKept.calibrationWord = readWordAt2008();
            noteCalibrationRead(0, 0, *gKept.calibrationWord);
            return true;
        case FactoryCalibration::OscillatorWordAndBandgap:
            break;
    }
    std::uint16_t lastWord = 0, config = 0;
    readOscillatorWordAndBandgap(lastWord, config);
    noteCalibrationRead(lastWord, config, 0);
    gKept.bandgapBits = static_cast<std::uint16_t>(config & bandgapMask());
    // Code protection hides program memory: the word reads as 0, whatever the part holds.
    const bool unreadable = codeProtected(config);
    if (!unreadable && isRetlw(lastWord)) {
        gKept.oscillatorWord = lastWord;
        return true;
    }
    gCalibration.oscillatorWordLost = !unreadable;
    if (const auto given = givenOscillatorWord()) {
        // Said each time: a value kept in the settings would otherwise go into every later part
        // that lost its own without the user knowing.
        MessageBox(
            kBoxInfo, kGivenValueShownSeconds,
            unreadable ? "Oscillator calibration unreadable:" : "Oscillator calibration lost:",
            "the given " + hexText(*given) + "h goes in its place", "");
        gKept.oscillatorWord = *given;
        return true;
    }
    if (unreadable) {
        return refuse("Oscillator calibration unreadable:",
                      "the part is code protected; erasing loses it");
    }
    // Erasing loses nothing the part still had; programming would leave it without a value.
    if (use == CalibrationUse::Erase) return true;
    return refuse("Oscillator calibration lost:",
                  "last word " + hexText(lastWord) + "h is no RETLW");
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
            return failed(kSecondWordAddress, *gKept.calibrationWord, r);
        return true;
    }
    if (!gKept.oscillatorWord && !gKept.bandgapBits) return true;
    PoweredUp power;
    if (gKept.oscillatorWord) {
        const Pass program = passFor(0);
        stepAddress(gDevice.ProgramSize - 1);
        SendCommand(program.load);
        LoadWord(*gKept.oscillatorWord);
        flashWrite(flash->programWrite);
        SendCommand(program.read);
        const std::uint16_t r = ReadWord() & program.mask;
        if (r != *gKept.oscillatorWord)
            return failed(gDevice.ProgramSize - 1, *gKept.oscillatorWord, r);
    }
    if (gKept.bandgapBits) {
        // An erased configuration word with the part's own bandgap bits.
        const auto config =
            static_cast<std::uint16_t>((blank() & ~bandgapMask()) | *gKept.bandgapBits);
        loadConfigurationArea(config);
        stepAddress(kConfigWordSteps);
        const std::uint16_t r = writeConfigurationLocation(config);
        if ((r & bandgapMask()) != *gKept.bandgapBits) return failed(kConfigWordAddress, config, r);
    }
    return true;
}

}  // namespace tolmak

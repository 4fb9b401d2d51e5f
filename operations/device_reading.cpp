// Reading a device: the Read and Blank Check commands and the configuration word of the part in
// the socket.
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/device_operations.h"
#include "operations/device_passes.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

constexpr double kHoldAfterRead = 0.0001;
constexpr int kCancelAskedEvery = 16;

// Reads the word at the current location after a short wait, through the device's blank mask.
std::uint16_t readSettledWord() {
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    return ReadWord() & blank();
}

// False when the user stopped the read (noted in commandNotes).
bool readProgramMemory() {
    for (int a = 0; a < gDevice.ProgramSize; ++a) {
        SetProgramWord(a, readSettledWord());
        SendCommand(kCmdIncrementAddress);
        if (progressAt(a, gDevice.ProgramSize) && a + 1 < gDevice.ProgramSize) {
            cancelledAt(a + 1, gDevice.ProgramSize);
            return false;
        }
    }
    return true;
}

void readDataMemory() {
    for (int a = 0; a < gDevice.DataSize; ++a) {
        SendCommand(kCmdReadDataMemory);
        SetDataByte(a, ReadWord() & kDataByteMask);
        SendCommand(kCmdIncrementAddress);
    }
    gImage.DataPresent = true;
}

// The 12-bit core: the configuration word first, then program memory, then the ID words that
// follow it in the same address space.
bool readTwelveBitCore() {
    gImage.ConfigWord = readSettledWord();
    SendCommand(kCmdIncrementAddress);
    if (!readProgramMemory()) return false;
    for (int k = 0; k < kIdWordCount; ++k) {
        SetIdWord(k, readSettledWord());
        SendCommand(kCmdIncrementAddress);
    }
    return true;
}

// The 14-bit cores: program memory, data memory, then the ID words and the configuration word
// from the configuration area.
bool readFourteenBitCore() {
    if (!readProgramMemory()) return false;
    if (gDevice.DataSize > 0) readDataMemory();
    std::uint16_t ids[kIdWordCount] = {};
    std::uint16_t config = 0;
    loadConfigurationArea(kConfigAreaReadLoad);
    readConfigurationArea(ids, &config);
    for (int k = 0; k < kIdWordCount; ++k) SetIdWord(k, ids[k]);
    gImage.ConfigWord = config;
    // The counter now stands on 2008h: the second configuration word or the calibration word.
    std::uint16_t at2008 = blank();
    if (gDevice.FuseSet2 != 0 ||
        familyTraits(gDevice.Family).calibration == FactoryCalibration::CalibrationWord2008) {
        SendCommand(kCmdReadProgramData);
        at2008 = ReadWord();
    }
    if (gDevice.FuseSet2 != 0) gImage.ConfigWord2 = at2008;
    noteCalibrationRead(GetProgramWord(gDevice.ProgramSize - 1), config, at2008);
    return true;
}

// Whether every program word reads as erased; the address moves on after each read. A factory
// oscillator word in the last location does not count.
bool programMemoryBlank(bool& cancelled) {
    const bool calibrationLast = keepsOscillatorWord(gDevice.Family);
    for (int i = 0; i < gDevice.ProgramSize; ++i) {
        // The blank check shows no address, but it stops between two words as the others do.
        if (i % kCancelAskedEvery == 0 && i > 0 && CancelRequested()) {
            cancelledAt(i, gDevice.ProgramSize);
            cancelled = true;
            return false;
        }
        SendCommand(kCmdReadProgramData);
        const std::uint16_t w = ReadWord();
        SendCommand(kCmdIncrementAddress);
        if (calibrationLast && i == gDevice.ProgramSize - 1) break;
        if ((w & blank()) != blank()) return false;
    }
    return true;
}

// Whether every data byte reads as erased; the address stays at the first one that does not.
bool dataMemoryBlank() {
    for (int i = 0; i < gDevice.DataSize; ++i) {
        SendCommand(kCmdReadDataMemory);
        const std::uint16_t w = ReadWord();
        if ((w & kDataByteMask) != kDataByteMask) return false;
        SendCommand(kCmdIncrementAddress);
    }
    return true;
}

}  // namespace

OpResult ReadDevice() {
    gImage.IdWordsLoaded = true;
    bool whole = true;
    {
        PoweredUp power;
        ProgressBox("Reading ...", 0);
        if (counterStartsAtConfigWord()) {
            whole = readTwelveBitCore();
            if (whole && gDevice.DataSize > 0) readDataMemory();
        } else {
            whole = readFourteenBitCore();
        }
        ProgressBox("off", kHoldAfterRead);
    }
    if (!whole) return reportCancelled("The part is as it was;", "the image holds what was read.");
    return OpResult::Ok;
}

OpResult BlankCheck() {
    ProgressBox("Blank checking ...", 0);
    bool blankDevice = false;
    bool cancelled = false;
    {
        PoweredUp power;
        blankDevice = programMemoryBlank(cancelled) && (gDevice.DataSize <= 0 || dataMemoryBlank());
    }
    ProgressBox("off", kHoldAfterRead);
    if (cancelled) return reportCancelled("The part is as it was.", "");
    MessageBox(kBoxInfo, kModeOk, "", blankDevice ? "Device Blank " : "Device not Blank", "");
    return blankDevice ? OpResult::Ok : OpResult::Failed;
}

std::uint16_t ReadSecondConfigWord() {
    PoweredUp power;
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kSecondWordSteps);
    SendCommand(kCmdReadProgramData);
    return ReadWord();
}

std::uint16_t ReadConfigWord() {
    PoweredUp power;
    if (counterStartsAtConfigWord()) return readSettledWord();
    std::uint16_t result = 0;
    loadConfigurationArea(kConfigAreaReadLoad);
    readConfigurationArea(nullptr, &result);
    return result;
}

}  // namespace tolmak

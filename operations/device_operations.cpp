#include "operations/device_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/serial_number.h"
#include "platform/time_of_day.h"
#include "shell/front_end.h"
#include "shell/message_box.h"
#include "shell/settings.h"

namespace tolmak {

namespace {

constexpr int kProgressEvery = 16;
constexpr double kHoldAfterRead = 0.0001;
constexpr double kHoldBeforeFuses = 0.7;
constexpr double kHoldAfterFuses = 0.4;
constexpr int kConfigAreaReadWait = 50;  // fine units after load configuration
constexpr int kConfigWordSteps = 7;      // increments from the first ID to the configuration word
constexpr int kConfigAreaLocations = 8;
constexpr int kFusePulses = 101;
constexpr int kBulkEraseUnits = 15;
constexpr int kClearUnits = 12;
constexpr int kDataClearSettleUnits = 100;
// The PIC14000 keeps its factory calibration from this word on.
constexpr int kPic14000Words = 0x0FC0;
constexpr int kMaxListedErrors = 11;
constexpr double kTooManyErrorsSeconds = 2;
// Write times of 10 or more use the erase-and-write command; below, the program-only one.
constexpr int kEraseWriteFrom = 10;

bool isPic14000() {
    return gDevice.Name == "PIC14000";
}
bool isCore12() {
    return gDevice.Family == kFamilyEprom12;
}
bool isPulseFamily() {
    return gDevice.Family == kFamilyEprom14 || gDevice.Family == kFamilyEprom12;
}
std::uint16_t blank() {
    return gImage.BlankValue;
}

void progressAt(int a) {
    if (a % kProgressEvery == 0) ProgressValue(a);
}

// One memory as the passes see it.
struct Pass {
    int count;
    std::uint16_t mask;
    int load;
    int read;
    bool data;
    std::uint16_t entry(int a) const { return data ? GetDataByte(a) : GetProgramWord(a); }
};

Pass passFor(int data) {
    if (data != 0) return {gDevice.DataSize, 0xFF, kCmdLoadDataMemory, kCmdReadDataMemory, true};
    return {gDevice.ProgramSize, blank(), kCmdLoadProgramData, kCmdReadProgramData, false};
}

std::string failureLine(unsigned a, unsigned expected, unsigned read) {
    return hexText(a) + " " + hexText(expected) + " " + hexText(read);
}

// The location where a pass stopped: reported once the device is powered down.
struct Stop {
    bool failed = false;
    unsigned address = 0, expected = 0, read = 0;
};
Stop programFailed(unsigned a, unsigned expected, unsigned read) {
    return {true, a, expected, read};
}

// Extra pulses once a word reads back after f attempts.
int overProgramPulses(int f) {
    int n = gDevice.OverProgramTimesPulses ? gDevice.OverProgram * f : gDevice.OverProgram;
    if (n == 0) n = 3;
    return n + 1;
}

// The EEPROM algorithm of a pass; failures are reported.
Stop eepromPass(const Pass& p) {
    int writeCommand = kCmdBeginProgramming;
    int wait = gDevice.OverProgram;
    if (gDevice.OverProgram < kEraseWriteFrom) {
        writeCommand = kCmdBeginProgrammingOnly;
        wait = gDevice.OverProgram + 1;
    }
    for (int a = 0; a < p.count; ++a) {
        progressAt(a);
        if (p.data || (GetProgramWord(a) & blank()) != blank()) {
            SendCommand(p.load);
            const std::uint16_t value = p.entry(a);
            LoadWord(value);
            SendCommand(writeCommand);
            CoarseWait(wait);
            SendCommand(p.read);
            const std::uint16_t r = ReadWord() & p.mask;
            if (r != value) return programFailed(a, value, r);
        }
        SendCommand(kCmdIncrementAddress);
    }
    if (!p.data && gSettings.ProgramID == 1) {
        SendCommand(kCmdLoadConfiguration);
        LoadWord(blank());
        FineWait(kConfigAreaReadWait);
        const int idWait = writeWaitAtLeast(kIdWriteUnits);
        for (int k = 0; k < kIdWordCount; ++k) {
            SendCommand(kCmdLoadProgramData);
            const std::uint16_t value = GetIdWord(k);
            LoadWord(value);
            SendCommand(kCmdBeginProgramming);
            CoarseWait(idWait);
            SendCommand(kCmdReadProgramData);
            const std::uint16_t r = ReadWord() & blank();
            if (r != value) return programFailed(k, value, r);
            SendCommand(kCmdIncrementAddress);
        }
    }
    return {};
}

Stop pulsePass(const Pass& p) {
    if (isCore12()) SendCommand(kCmdIncrementAddress);
    for (int a = 0; a < p.count; ++a) {
        progressAt(a);
        const std::uint16_t expected = p.entry(a) & p.mask;
        const bool last = a == p.count - 1;
        if (expected == p.mask && !last) {
            SendCommand(kCmdIncrementAddress);
            continue;
        }
        if (last && gDevice.CalibrationWord == 1) {
            SendCommand(kCmdReadProgramData);
            FineWait(1);
            const std::uint16_t r = ReadWord() & p.mask;
            if (r != p.mask) {
                // The factory calibration stays and the image follows the device.
                SendCommand(kCmdIncrementAddress);
                SetProgramWord(a, r);
                continue;
            }
        }
        int f = 0;
        std::uint16_t readback = static_cast<std::uint16_t>(expected + 1);
        while (f < gDevice.MaxPulses && readback != expected) {
            ProgramWord(expected);
            SendCommand(kCmdReadProgramData);
            readback = ReadWord() & p.mask;
            ++f;
        }
        if (readback != expected) return programFailed(a, expected, readback);
        for (int i = overProgramPulses(f); i > 0; --i) ProgramWord(expected);
        SendCommand(kCmdIncrementAddress);
    }
    if (gSettings.ProgramID == 1) {
        if (!isCore12()) {
            SendCommand(kCmdLoadConfiguration);
            LoadWord(blank());
            FineWait(kConfigAreaReadWait);
        }
        for (int k = 0; k < kIdWordCount; ++k) {
            const std::uint16_t expected = GetIdWord(k);
            // f counts the pulses given, as for program words: the over-programming the parts
            // ask for is a multiple of the pulses a word took, the first one included.
            int f = 0;
            std::uint16_t readback;
            for (;;) {
                ProgramWord(expected);
                ++f;
                SendCommand(kCmdReadProgramData);
                readback = ReadWord() & blank();
                if (readback == expected) break;
                if (f > gDevice.MaxPulses) return programFailed(k, expected, readback);
            }
            for (int i = overProgramPulses(f); i > 0; --i) ProgramWord(expected);
            SendCommand(kCmdIncrementAddress);
        }
    }
    return {};
}

struct VerifyError {
    int address;
    std::uint16_t expected, read;
};

void showErrorList(const std::vector<VerifyError>& errors, bool dataPass) {
    const int digits = dataPass ? 2 : isCore12() ? 3 : 4;
    std::vector<std::string> lines;
    for (const VerifyError& e : errors) {
        lines.push_back(FormatHex(e.address, 3) + " " + FormatHex(e.expected, digits) + " " +
                        FormatHex(e.read, digits));
    }
    frontEnd().errorList(lines);
}

}  // namespace

std::string hexText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

int eepromWriteWait() {
    return gDevice.OverProgram < kEraseWriteFrom ? gDevice.OverProgram + 1 : gDevice.OverProgram;
}

int writeWaitAtLeast(int fixedUnits) {
    // The first EEPROM parts take longer for one write than the fixed waits allow.
    if (gDevice.Family != kFamilyEeprom14) return fixedUnits;
    return std::max(fixedUnits, eepromWriteWait());
}

// ---- Read and blank check

OpResult ReadDevice() {
    gImage.IdWordsLoaded = true;
    {
        PoweredUp power;
        ProgressBox("Reading ...", 0);
        if (isCore12()) {
            SendCommand(kCmdReadProgramData);
            FineWait(1);
            gImage.ConfigWord = ReadWord() & blank();
            SendCommand(kCmdIncrementAddress);
        }
        for (int a = 0; a < gDevice.ProgramSize; ++a) {
            SendCommand(kCmdReadProgramData);
            FineWait(1);
            SetProgramWord(a, ReadWord() & blank());
            SendCommand(kCmdIncrementAddress);
            progressAt(a);
        }
        if (isCore12()) {
            for (int k = 0; k < kIdWordCount; ++k) {
                SendCommand(kCmdReadProgramData);
                FineWait(1);
                SetIdWord(k, ReadWord() & blank());
                SendCommand(kCmdIncrementAddress);
            }
        }
        if (gDevice.DataSize > 0) {
            for (int a = 0; a < gDevice.DataSize; ++a) {
                SendCommand(kCmdReadDataMemory);
                SetDataByte(a, ReadWord() & 0xFF);
                SendCommand(kCmdIncrementAddress);
            }
            gImage.DataPresent = true;
        }
        if (!isCore12()) {
            SendCommand(kCmdLoadConfiguration);
            LoadWord(0x3FFF);
            FineWait(kConfigAreaReadWait);
            for (int k = 0; k < kConfigAreaLocations; ++k) {
                if (k < kIdWordCount) {
                    SendCommand(kCmdReadProgramData);
                    SetIdWord(k, ReadWord());
                }
                if (k == kConfigAreaLocations - 1) {
                    SendCommand(kCmdReadProgramData);
                    gImage.ConfigWord = ReadWord();
                }
                SendCommand(kCmdIncrementAddress);
            }
        }
        ProgressBox("off", kHoldAfterRead);
    }
    return OpResult::Ok;
}

OpResult BlankCheck() {
    bool notBlank = false;
    ProgressBox("Blank checking ...", 0);
    {
        PoweredUp power;
        for (int i = 0; i < gDevice.ProgramSize && !notBlank; ++i) {
            SendCommand(kCmdReadProgramData);
            const std::uint16_t w = ReadWord();
            SendCommand(kCmdIncrementAddress);
            if ((w & blank()) != blank()) notBlank = true;
        }
        if (!notBlank && gDevice.DataSize > 0) {
            for (int i = 0; i < gDevice.DataSize; ++i) {
                SendCommand(kCmdReadDataMemory);
                const std::uint16_t w = ReadWord();
                if ((w & 0xFF) != 0xFF) {
                    notBlank = true;
                    break;
                }
                SendCommand(kCmdIncrementAddress);
            }
        }
    }
    ProgressBox("off", kHoldAfterRead);
    MessageBox(kBoxInfo, kModeOk, "", notBlank ? "Device not Blank" : "Device Blank ", "");
    return notBlank ? OpResult::Failed : OpResult::Ok;
}

// ---- Erase

OpResult EraseDevice() {
    const std::uint16_t b = blank();
    // The clearing cycles of the older parts last as long as their writes.
    const int clearWait = writeWaitAtLeast(kClearUnits);
    if (gDevice.OverProgram < kEraseWriteFrom) {
        PoweredUp power;
        SendCommand(kCmdLoadConfiguration);
        LoadWord(b);
        SendCommand(kCmdLoadProgramData);
        LoadWord(b);
        SendCommand(kCmdLoadDataMemory);
        LoadWord(b);
        // Each bulk erase under its own begin programming: the parts specify no meaning for
        // both under one.
        SendCommand(kCmdBulkEraseData);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(kBulkEraseUnits);
        SendCommand(kCmdBulkEraseProgram);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(kBulkEraseUnits);
    }
    {
        PoweredUp power;
        SendCommand(kCmdLoadConfiguration);
        LoadWord(b);
        for (int i = 0; i < kConfigWordSteps; ++i) SendCommand(kCmdIncrementAddress);
        SendCommand(kCmdClearProtection1);
        SendCommand(kCmdClearProtection2);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(clearWait);
    }
    {
        PoweredUp power;
        CoarseWait(kDataClearSettleUnits);
        SendCommand(kCmdLoadDataMemory);
        LoadWord(b);
        SendCommand(kCmdClearProtection1);
        SendCommand(kCmdClearProtection2);
        SendCommand(kCmdBeginProgramming);
        CoarseWait(clearWait);
    }
    return OpResult::Ok;
}

// ---- Program and verify

OpResult ProgramPass(int data) {
    Pass p = passFor(data);
    if (isPic14000()) {
        const std::uint16_t d = ReadConfigWord();
        if ((d & gDevice.DataProtectMask) != gDevice.DataProtectMask) p.count = kPic14000Words;
    }
    Stop stop;
    {
        PoweredUp power;
        stop = isPulseFamily() ? pulsePass(p) : eepromPass(p);
    }
    ProgressBox("off", 0);
    if (!stop.failed) return OpResult::Ok;
    MessageBox(kBoxError, kModeEscOnly, "Programming Failed ", "",
               failureLine(stop.address, stop.expected, stop.read));
    return OpResult::Failed;
}

OpResult VerifyPass(int data) {
    Pass p = passFor(data);
    if (isPic14000()) p.count = kPic14000Words;
    Stop stop;
    {
        PoweredUp power;
        if (isCore12()) SendCommand(kCmdIncrementAddress);
        for (int a = 0; a < p.count; ++a) {
            const std::uint16_t expected = p.entry(a) & p.mask;
            SendCommand(p.read);
            const std::uint16_t r = ReadWord() & p.mask;
            if (r != expected) {
                stop = {true, static_cast<unsigned>(a), expected, r};
                break;
            }
            SendCommand(kCmdIncrementAddress);
            progressAt(a);
        }
    }
    ProgressBox("off", 0);
    if (!stop.failed) return OpResult::Ok;
    MessageBox(kBoxError, kModeOk, "Verifying Failed ", "",
               failureLine(stop.address, stop.expected, stop.read));
    return OpResult::Failed;
}

OpResult VerifyDevice() {
    ProgressBox("Verifying Program ...", 0);
    for (int data = 0;; data = 1) {
        Pass p = passFor(data);
        if (isPic14000()) p.count = kPic14000Words;
        std::vector<VerifyError> errors;
        bool tooMany = false;
        {
            PoweredUp power;
            if (isCore12()) SendCommand(kCmdIncrementAddress);
            for (int a = 0; a < p.count; ++a) {
                const std::uint16_t expected = p.entry(a) & p.mask;
                SendCommand(p.read);
                const std::uint16_t r = ReadWord() & p.mask;
                SendCommand(kCmdIncrementAddress);
                const bool calibration = gDevice.CalibrationWord == 1 && a == p.count - 1;
                if (r != expected && !calibration) {
                    errors.push_back({a, expected, r});
                    if (static_cast<int>(errors.size()) >= kMaxListedErrors) {
                        tooMany = true;
                        break;
                    }
                }
                progressAt(a);
            }
        }
        ProgressBox("off", 0);
        if (tooMany) MessageBox(kBoxError, kTooManyErrorsSeconds, "", "Too many Errors", "");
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
    const double t0 = std::round(secondsSinceMidnight());
    const bool withData = gDevice.DataSize > 0 && gImage.DataPresent;
    if (gDevice.Family == kFamilyEeprom14) EraseDevice();
    ProgressBox("Programming ...", 0);
    if (ProgramPass(0) != OpResult::Ok) return OpResult::Failed;
    if (withData) {
        ProgressBox("Programming Data ...", 0);
        if (ProgramPass(1) != OpResult::Ok) return OpResult::Failed;
    }
    if (gSettings.AutoVerify == 1) {
        PowerDown();
        ProgressBox("Verifying ...", 0);
        if (VerifyPass(0) != OpResult::Ok) return OpResult::Failed;
        if (withData) {
            ProgressBox("Verifying Data ...", 0);
            if (VerifyPass(1) != OpResult::Ok) return OpResult::Failed;
        }
    }
    if (ProgramFuses() != OpResult::Ok) return OpResult::Failed;
    double elapsed = secondsSinceMidnight() - t0;
    if (elapsed < -1) elapsed += 86400;  // across midnight
    const long seconds = std::lround(elapsed);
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

std::uint16_t ReadConfigWord() {
    PoweredUp power;
    std::uint16_t result = 0;
    if (isCore12()) {
        SendCommand(kCmdReadProgramData);
        FineWait(1);
        result = ReadWord() & blank();
    } else {
        SendCommand(kCmdLoadConfiguration);
        LoadWord(0x3FFF);
        FineWait(kConfigAreaReadWait);
        for (int i = 0; i < kConfigAreaLocations; ++i) {
            if (i == kConfigAreaLocations - 1) {
                SendCommand(kCmdReadProgramData);
                result = ReadWord();
            }
            SendCommand(kCmdIncrementAddress);
        }
    }
    return result;
}

OpResult ProgramFuses() {
    if (isPic14000()) {
        const std::uint16_t d = ReadConfigWord();
        gImage.ConfigWord = (gImage.ConfigWord & 0x3FBD) | (d & 0x42);
        gImage.ConfigWord = (gImage.ConfigWord & (0x3FFF - gDevice.DataProtectMask)) |
                            (d & gDevice.DataProtectMask);
    }
    gImage.ConfigWord &= gDevice.ConfigAndMask;
    const std::uint16_t word = gImage.ConfigWord;
    ProgressBox("Blowing fuses to 0x" + hexText(word) + " ...", 0);
    ProgressBox("off", kHoldBeforeFuses);
    std::uint16_t mask = blank();
    std::uint16_t r;
    {
        PoweredUp power;
        if (!isCore12()) {
            SendCommand(kCmdLoadConfiguration);
            LoadWord(word);
            for (int i = 0; i < kConfigWordSteps; ++i) SendCommand(kCmdIncrementAddress);
        }
        if (gDevice.Family == kFamilyEeprom14) {
            SendCommand(kCmdLoadProgramData);
            LoadWord(word);
            SendCommand(kCmdBeginProgramming);
            CoarseWait(writeWaitAtLeast(kFuseWriteUnits));
        } else {
            for (int i = 0; i < kFusePulses; ++i) ProgramWord(word);
        }
        ProgressBox("Verifying fuses ...", 0);
        const unsigned cp = gDevice.CP0Mask | gDevice.CP1Mask;
        // With code protection switched on, only the low bits still read back as written.
        if ((word & cp) != cp) mask &= 0x7F;
        SendCommand(kCmdReadProgramData);
        r = ReadWord() & mask;
    }
    OpResult result = OpResult::Ok;
    if ((word & mask) == r) {
        ProgressBox("off", kHoldAfterFuses);
    } else {
        ProgressBox("off", 0);
        MessageBox(kBoxError, kModeOk, "Fuse Failure ", "",
                   "0x" + hexText(word) + "  0x" + hexText(r));
        result = OpResult::Failed;
    }
    StatusPanel();
    return result;
}

}  // namespace tolmak

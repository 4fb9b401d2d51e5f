#include "operations/device_passes.h"

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/device_commands.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

constexpr int kProgressEvery = 16;

}  // namespace

DeviceTraits currentTraits() {
    return deviceTraits(gDevice);
}

bool counterStartsAtConfigWord() {
    return familyTraits(gDevice.Family).counterStartsAtConfigWord;
}

std::uint16_t blank() {
    return gImage.BlankValue;
}

bool progressAt(int a, int count) {
    if (a % kProgressEvery != 0) return false;
    if (a == 0) ProgressTotal(count);
    ProgressValue(a);
    return CancelRequested();
}

Stop cancelledAt(int a, int count) {
    commandNotes().cancelledAt = a;
    commandNotes().cancelledOf = count;
    Stop stop = programFailed(static_cast<unsigned>(a), 0, 0);
    stop.cancelled = true;
    return stop;
}

std::uint16_t Pass::entry(int a) const {
    return data ? GetDataByte(a) : GetProgramWord(a);
}

Pass passFor(int data) {
    if (data != 0) {
        return {gDevice.DataSize, kDataByteMask, kCmdLoadDataMemory, kCmdReadDataMemory, true};
    }
    return {gDevice.ProgramSize, blank(), kCmdLoadProgramData, kCmdReadProgramData, false};
}

Stop programFailed(unsigned a, unsigned expected, unsigned read) {
    return {true, a, expected, read};
}

Stop idWordFailed(unsigned k, unsigned expected, unsigned read) {
    Stop stop = programFailed(k, expected, read);
    stop.idWord = true;
    return stop;
}

std::string failureLine(const Stop& stop) {
    return hexText(stop.address) + " " + hexText(stop.expected) + " " + hexText(stop.read);
}

FailureReport failureReport(const std::string& title, double mode, const Stop& stop,
                            bool dataPass) {
    const std::string where = stop.idWord ? "ID word " + std::to_string(stop.address)
                              : dataPass  ? "data address " + hexText(stop.address)
                                          : "address " + hexText(stop.address);
    return {
        .kind = kBoxError,
        .mode = mode,
        .title = title,
        .line3 = failureLine(stop),
        .labelled = where + ", wanted " + hexText(stop.expected) + ", read " + hexText(stop.read),
        .hint = {}};
}

std::vector<Difference> compareWithImage(const Pass& p, const Comparison& rule) {
    std::vector<Difference> differences;
    // The factory calibration in the last word, as the catalogue or the family says.
    const bool calibrationLast =
        gDevice.CalibrationWord == 1 || keepsOscillatorWord(gDevice.Family);
    if (counterStartsAtConfigWord()) SendCommand(kCmdIncrementAddress);
    for (int a = 0; a < p.count; ++a) {
        const std::uint16_t expected = p.entry(a) & p.mask;
        SendCommand(p.read);
        const std::uint16_t r = ReadWord() & p.mask;
        SendCommand(kCmdIncrementAddress);
        const bool calibration =
            rule.skipsCalibrationWord && !p.data && calibrationLast && a == p.count - 1;
        if (r != expected && !calibration) {
            differences.push_back({a, expected, r});
            if (differences.size() >= rule.maxDifferences) break;
        }
        if (progressAt(a, p.count) && rule.cancelled && a + 1 < p.count) {
            cancelledAt(a + 1, p.count);
            *rule.cancelled = true;
            break;
        }
    }
    return differences;
}

void loadConfigurationArea(std::uint16_t word) {
    SendCommand(kCmdLoadConfiguration);
    LoadWord(word);
    FineWait(kConfigAreaReadWait);
}

void readConfigurationArea(std::uint16_t* idWords, std::uint16_t* configWord) {
    for (int k = 0; k < kConfigAreaLocations; ++k) {
        if (idWords && k < kIdWordCount) {
            SendCommand(kCmdReadProgramData);
            idWords[k] = ReadWord();
        }
        if (configWord && k == kConfigWordSteps) {
            SendCommand(kCmdReadProgramData);
            *configWord = ReadWord();
        }
        SendCommand(kCmdIncrementAddress);
    }
}

}  // namespace tolmak

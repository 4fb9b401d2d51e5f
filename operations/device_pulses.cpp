// The pulse-programmed families (14-bit and 12-bit EPROM and OTP parts): each word gets
// programming pulses until it reads back, then extra pulses to make it hold.
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/device_passes.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

// What the pulses left at the loaded location.
struct Pulsed {
    bool readBack;  // the location reads the word
    int pulses;     // pulses given
    std::uint16_t read;
};

// A program word: pulses while it does not read back, at most MaxPulses of them.
Pulsed pulseProgramWord(std::uint16_t expected, std::uint16_t mask) {
    int f = 0;
    auto readback = static_cast<std::uint16_t>(expected + 1);
    while (f < gDevice.MaxPulses && readback != expected) {
        ProgramWord(expected);
        SendCommand(kCmdReadProgramData);
        readback = ReadWord() & mask;
        ++f;
    }
    return {readback == expected, f, readback};
}

// An ID word: one pulse at least, and up to MaxPulses more while it does not read back. The
// pulses count as for program words: the over-programming the parts ask for is a multiple of the
// pulses a word took, the first one included.
Pulsed pulseIdWord(std::uint16_t expected) {
    int f = 0;
    for (;;) {
        ProgramWord(expected);
        ++f;
        SendCommand(kCmdReadProgramData);
        const std::uint16_t readback = ReadWord() & blank();
        if (readback == expected) return {true, f, readback};
        if (f > gDevice.MaxPulses) return {false, f, readback};
    }
}

// Extra pulses once a word reads back after the given pulses.
int overProgramPulses(int pulses) {
    int n = gDevice.OverProgramTimesPulses ? gDevice.OverProgram * pulses : gDevice.OverProgram;
    if (n == 0) n = 3;
    return n + 1;
}

void overProgram(std::uint16_t word, int pulses) {
    for (int i = overProgramPulses(pulses); i > 0; --i) ProgramWord(word);
}

// The last word of a part with a calibration word: a factory calibration already there stays,
// and the image follows the device. True when the word was kept (and the address moved on).
bool keptFactoryCalibration(int a, std::uint16_t mask) {
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    const std::uint16_t r = ReadWord() & mask;
    if (r == mask) return false;
    SendCommand(kCmdIncrementAddress);
    SetProgramWord(a, r);
    return true;
}

Stop pulseIdWords() {
    if (!counterStartsAtConfigWord()) loadConfigurationArea(blank());
    for (int k = 0; k < kIdWordCount; ++k) {
        const std::uint16_t expected = GetIdWord(k);
        const Pulsed w = pulseIdWord(expected);
        if (!w.readBack) return idWordFailed(k, expected, w.read);
        overProgram(expected, w.pulses);
        SendCommand(kCmdIncrementAddress);
    }
    return {};
}

}  // namespace

Stop pulsePass(const Pass& p) {
    if (counterStartsAtConfigWord()) SendCommand(kCmdIncrementAddress);
    for (int a = 0; a < p.count; ++a) {
        if (progressAt(a, p.count)) return cancelledAt(a, p.count);
        const std::uint16_t expected = p.entry(a) & p.mask;
        const bool last = a == p.count - 1;
        // Erased words are passed over; the last word is always taken.
        if (expected == p.mask && !last) {
            SendCommand(kCmdIncrementAddress);
            continue;
        }
        if (last && gDevice.CalibrationWord == 1 && keptFactoryCalibration(a, p.mask)) continue;
        const Pulsed w = pulseProgramWord(expected, p.mask);
        if (!w.readBack) return programFailed(a, expected, w.read);
        overProgram(expected, w.pulses);
        SendCommand(kCmdIncrementAddress);
    }
    if (gSettings.ProgramID == 1) return pulseIdWords();
    return {};
}

}  // namespace tolmak

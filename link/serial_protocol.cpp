#include "link/serial_protocol.h"

#include "catalogue/device_descriptor.h"
#include "link/line_driver.h"
#include "link/protocol_timing.h"

namespace tolmak {

namespace {

int bitOf(unsigned value, int bit) {
    return static_cast<int>((value >> bit) & 1u);
}

// When the lines last changed, and when the last frame's last clock fell (the moment the part
// latched its command or data word).
std::uint64_t gChangedNs = 0;
std::uint64_t gFrameEndNs = 0;

// Writes a line state and notes the time it was written.
void change(std::uint8_t state) {
    writeLines(state);
    gChangedNs = programClockNs();
}

// The programmer's floor after the last change, then the rest of `ns` from it.
void holdFor(std::uint32_t ns) {
    floorDelay(protocolTiming().floorPasses);
    waitUntilNs(gChangedNs + ns);
}

// Before the first clock of a frame: the gap the part needs since the last frame ended.
void gapBeforeFrame(std::uint32_t ns) {
    waitUntilNs(gFrameEndNs + ns);
}

// One bit as the device takes it: presented with the rising clock edge, held through the falling.
void clockBit(int bit) {
    change(bit ? gHardware.StateClk1Data1 : gHardware.StateClk1Data0);
    holdFor(protocolTiming().clockHighNs);
    change(bit ? gHardware.StateClk0Data1 : gHardware.StateClk0Data0);
    gFrameEndNs = gChangedNs;
    holdFor(protocolTiming().clockLowNs);
}

// One clock with data-out released high, so that the device can drive the line; the caller
// samples after it.
void clockReleased() {
    change(gHardware.StateClk1Data1);
    const std::uint64_t roseNs = gChangedNs;
    holdFor(protocolTiming().clockHighNs);
    change(gHardware.StateClk0Data1);
    gFrameEndNs = gChangedNs;
    holdFor(protocolTiming().clockLowNs);
    waitUntilNs(roseNs + protocolTiming().sampleAfterRiseNs);
}

// The stop bit of a data word: no wait after its falling edge, the next frame's gap follows.
void stopBit(std::uint8_t high, std::uint8_t low) {
    change(high);
    holdFor(protocolTiming().clockHighNs);
    change(low);
    gFrameEndNs = gChangedNs;
}

}  // namespace

int parityBit0(std::uint16_t word) {
    int p = 0;
    for (int bit = 0; bit < kDataBits; bit += 2) p ^= bitOf(word, bit);
    return p;
}

int parityBit1(std::uint16_t word) {
    int p = 0;
    for (int bit = 1; bit < kDataBits; bit += 2) p ^= bitOf(word, bit);
    return p ^ 1;
}

void SendCommand(int command) {
    // Every exchange begins with a command: the record follows the current device and margin.
    refreshProtocolTiming();
    change(gHardware.StateClk0Data0);
    holdFor(0);
    gapBeforeFrame(protocolTiming().betweenCommandsNs);
    for (int bit = 0; bit < kCommandBits; ++bit)
        clockBit(bitOf(static_cast<unsigned>(command), bit));
    change(gHardware.StateClk0Data1);
    holdFor(0);
}

void LoadWord(std::uint16_t word) {
    gapBeforeFrame(protocolTiming().commandToDataNs);
    clockBit(0);  // start bit
    if (gDevice.ParityMode) {
        clockBit(parityBit0(word));
        clockBit(parityBit1(word));
    }
    for (int bit = 0; bit < kDataBits; ++bit) clockBit(bitOf(word, bit));
    stopBit(gHardware.StateClk1Data0, gHardware.StateClk0Data0);
}

std::uint16_t ReadWord() {
    gapBeforeFrame(protocolTiming().commandToDataNs);
    clockReleased();  // start bit
    if (gDevice.ParityMode) {
        // The parity bits are clocked out and sampled, but not checked.
        for (int i = 0; i < 2; ++i) {
            clockReleased();
            static_cast<void>(SampleDataIn());
            holdFor(0);
        }
    }
    std::uint16_t word = 0;
    for (int bit = 0; bit < kDataBits; ++bit) {
        clockReleased();  // the sample falls after the clock's low phase
        if (SampleDataIn() != 0) word = static_cast<std::uint16_t>(word | (1u << bit));
    }
    stopBit(gHardware.StateClk1Data1, gHardware.StateClk0Data1);
    return word;
}

void ProgramWord(std::uint16_t word) {
    SendCommand(kCmdLoadProgramData);
    FineWait(1);
    LoadWord(word);
    SendCommand(kCmdBeginProgramming);
    // The pulse runs from the latch of begin programming to the first clock of end programming,
    // timed on the clock alone: the bit delays never make up its width.
    waitDeviceTime(gFrameEndNs, protocolTiming().programPulseNs);
    SendCommand(kCmdEndProgramming);
    FineWait(1);
}

}  // namespace tolmak

#include "link/serial_protocol.h"

#include "catalogue/device_descriptor.h"
#include "link/line_driver.h"

namespace tolmak {

namespace {

int bitOf(unsigned value, int bit) {
    return static_cast<int>((value >> bit) & 1u);
}

// One bit as the device takes it: presented with the rising clock edge, held through the falling.
void clockBit(int bit) {
    writeLines(bit ? gHardware.StateClk1Data1 : gHardware.StateClk1Data0);
    BitDelay();
    writeLines(bit ? gHardware.StateClk0Data1 : gHardware.StateClk0Data0);
    BitDelay();
}

// One clock with data-out released high, so that the device can drive the line.
void clockReleased() {
    writeLines(gHardware.StateClk1Data1);
    BitDelay();
    writeLines(gHardware.StateClk0Data1);
    BitDelay();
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
    writeLines(gHardware.StateClk0Data0);
    BitDelay();
    for (int bit = 0; bit < kCommandBits; ++bit)
        clockBit(bitOf(static_cast<unsigned>(command), bit));
    writeLines(gHardware.StateClk0Data1);
    BitDelay();
}

void LoadWord(std::uint16_t word) {
    clockBit(0);  // start bit
    if (gDevice.ParityMode) {
        clockBit(parityBit0(word));
        clockBit(parityBit1(word));
    }
    for (int bit = 0; bit < kDataBits; ++bit) clockBit(bitOf(word, bit));
    // Stop bit, with no delay after its falling edge.
    writeLines(gHardware.StateClk1Data0);
    BitDelay();
    writeLines(gHardware.StateClk0Data0);
}

std::uint16_t ReadWord() {
    clockReleased();  // start bit
    if (gDevice.ParityMode) {
        // The parity bits are clocked out and sampled, but not checked.
        for (int i = 0; i < 2; ++i) {
            clockReleased();
            static_cast<void>(SampleDataIn());
            BitDelay();
        }
    }
    std::uint16_t word = 0;
    for (int bit = 0; bit < kDataBits; ++bit) {
        clockReleased();  // the sample falls one bit delay after the falling edge
        if (SampleDataIn() != 0) word = static_cast<std::uint16_t>(word | (1u << bit));
    }
    writeLines(gHardware.StateClk1Data1);  // stop bit, with no delay after its falling edge
    BitDelay();
    writeLines(gHardware.StateClk0Data1);
    return word;
}

void ProgramWord(std::uint16_t word) {
    SendCommand(kCmdLoadProgramData);
    FineWait(1);
    LoadWord(word);
    SendCommand(kCmdBeginProgramming);
    FineWait(110);  // the programming pulse
    SendCommand(kCmdEndProgramming);
    FineWait(1);
}

}  // namespace tolmak

#pragma once
// The timing record the serial protocol runs on: how long each of its steps lasts at least. Each
// step is the family's documented minimum (catalogue/device_traits.h, SerialTimes) plus the
// programmer's margin, measured on the program's clock from the line change that starts it; and
// after every line change the programmer's floor, a busy loop of ProgDelay passes, runs first, so
// that a larger ProgDelay still slows a slow programmer down as it always did.
//
// The record is made afresh at every command from the current device's family and the
// programmer's margin. By default the margin comes from the hardware profile (ProgDelay as the
// floor, a fixed share on top of every documented minimum); a measured margin for a particular
// programmer may take its place with setProgrammerMargin.
#include <cstdint>
#include <optional>

namespace tolmak {

struct SerialTimes;

struct ProtocolTiming {
    std::uint32_t clockHighNs = 0;        // rising clock edge to the falling one
    std::uint32_t clockLowNs = 0;         // falling clock edge to the next change of the lines
    std::uint32_t commandToDataNs = 0;    // last falling edge of a command to its data word
    std::uint32_t betweenCommandsNs = 0;  // last falling edge of a frame to the next command
    std::uint32_t sampleAfterRiseNs = 0;  // rising edge of a read clock to the sample
    std::uint32_t programPulseNs = 0;     // latch of begin programming to the next command
    std::uint32_t floorPasses = 1;        // busy-loop passes after every line change
};

// What the programmer adds to the documented times.
struct ProgrammerMargin {
    std::uint32_t floorPasses = 1;  // bit-delay passes after every line change, at least 1
    int percent = 25;               // added to every documented minimum
    std::uint32_t extraNs = 0;      // added to every serial step (not to the pulse)
    // Added to the programming pulse, which is timed on the clock alone: a small share covers
    // the clock's granularity, and more would only slow every pulse-programmed part down.
    int pulsePercent = 5;
};

// The margin of the hardware profile: ProgDelay passes of floor (at least one) and the fixed
// share.
inline constexpr int kDefaultMarginPercent = 25;
ProgrammerMargin marginForProgDelay(std::int16_t progDelay);

// The margin of a speed check's result: the fastest step beyond the documented times that read
// right, backed off by a factor of two on the whole step (the documented time and the step both
// doubled), with the floor at a single pass.
inline constexpr int kSpeedSafetyFactor = 2;
ProgrammerMargin marginForMeasuredStep(std::uint32_t fastestStepNs);

// The record for a family's documented times and a margin.
ProtocolTiming protocolTimingFor(const SerialTimes& documented, const ProgrammerMargin& margin);

// A margin measured for the programmer in use replaces the one from ProgDelay (nothing: back to
// ProgDelay's). Takes effect at the next command.
void setProgrammerMargin(std::optional<ProgrammerMargin> margin);
std::optional<ProgrammerMargin> programmerMargin();

// Makes the record for the current device and margin; SendCommand calls it.
void refreshProtocolTiming();
// The record the protocol reads.
const ProtocolTiming& protocolTiming();

}  // namespace tolmak

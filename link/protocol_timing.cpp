#include "link/protocol_timing.h"

#include <algorithm>

#include "catalogue/device_descriptor.h"
#include "catalogue/device_traits.h"
#include "link/hardware_profile.h"

namespace tolmak {

namespace {

std::optional<ProgrammerMargin> gMeasuredMargin;
ProtocolTiming gTiming;

// Rounded up, so that a margin never shortens a step.
std::uint32_t plusPercent(std::uint32_t ns, int percent) {
    return static_cast<std::uint32_t>((std::uint64_t{ns} * (100 + std::max(percent, 0)) + 99) /
                                      100);
}

std::uint32_t withMargin(std::uint32_t ns, const ProgrammerMargin& m) {
    return plusPercent(ns, m.percent) + m.extraNs;
}

}  // namespace

ProgrammerMargin marginForProgDelay(std::int16_t progDelay) {
    ProgrammerMargin m;
    m.floorPasses = progDelay > 1 ? static_cast<std::uint32_t>(progDelay) : 1;
    m.percent = kDefaultMarginPercent;
    return m;
}

ProgrammerMargin marginForMeasuredStep(std::uint32_t fastestStepNs) {
    ProgrammerMargin m;
    m.floorPasses = 1;
    m.percent = (kSpeedSafetyFactor - 1) * 100;
    m.extraNs = kSpeedSafetyFactor * fastestStepNs;
    return m;
}

ProtocolTiming protocolTimingFor(const SerialTimes& d, const ProgrammerMargin& m) {
    ProtocolTiming t;
    t.clockHighNs = withMargin(d.clockHighNs, m);
    t.clockLowNs = withMargin(d.clockLowNs, m);
    t.commandToDataNs = withMargin(d.commandToDataNs, m);
    t.betweenCommandsNs = withMargin(d.betweenCommandsNs, m);
    // The sample follows the falling edge: the clock's high and low phases lie before it, and
    // the part's output must have become valid by then.
    t.sampleAfterRiseNs = std::max(withMargin(d.outputValidNs, m), t.clockHighNs + t.clockLowNs);
    t.programPulseNs = plusPercent(d.programPulseNs, m.pulsePercent);
    t.floorPasses = std::max<std::uint32_t>(m.floorPasses, 1);
    return t;
}

void setProgrammerMargin(std::optional<ProgrammerMargin> margin) {
    gMeasuredMargin = margin;
}

std::optional<ProgrammerMargin> programmerMargin() {
    return gMeasuredMargin;
}

void refreshProtocolTiming() {
    const ProgrammerMargin m =
        gMeasuredMargin ? *gMeasuredMargin : marginForProgDelay(gHardware.ProgDelay);
    gTiming = protocolTimingFor(serialTimes(gDevice.Family), m);
}

const ProtocolTiming& protocolTiming() {
    return gTiming;
}

}  // namespace tolmak

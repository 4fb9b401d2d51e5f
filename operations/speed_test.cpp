#include "operations/speed_test.h"

#include <algorithm>

#include "catalogue/device_descriptor.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/device_commands.h"
#include "operations/device_id.h"
#include "operations/device_passes.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

// The configuration word and the device ID from the start of the configuration area.
constexpr int kConfigFromDeviceId = kConfigWordSteps - kDeviceIdSteps;

std::uint16_t readHere() {
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    return ReadWord() & blank();
}

void readProgramWords(SpeedSample& s) {
    const int count = std::min(kSpeedTestWords, static_cast<int>(gDevice.ProgramSize));
    for (int a = 0; a < count; ++a) {
        s.words.push_back(readHere());
        SendCommand(kCmdIncrementAddress);
    }
}

// Whether a word has both a set and a clear bit among those the part holds.
bool mixed(std::uint16_t word) {
    const std::uint16_t held = word & blank();
    return held != 0 && held != blank();
}

bool readsRight(const SpeedSample& reference, int times) {
    for (int i = 0; i < times; ++i) {
        if (readSpeedSample() != reference) return false;
    }
    return true;
}

// Puts the margin in use before back however the check ends.
class MarginKept {
  public:
    MarginKept() : kept_(programmerMargin()) {}
    ~MarginKept() { setProgrammerMargin(kept_); }
    MarginKept(const MarginKept&) = delete;
    MarginKept& operator=(const MarginKept&) = delete;

  private:
    std::optional<ProgrammerMargin> kept_;
};

}  // namespace

const std::vector<std::uint32_t>& speedTestSteps() {
    // About a quarter shorter each time, from a step longer than the profile's bit delay down to
    // the documented times themselves.
    static const std::vector<std::uint32_t> steps = {
        12800, 9600, 6400, 4800, 3200, 2400, 1600, 1200, 800, 600, 400, 300, 200, 150, 100, 50, 0};
    return steps;
}

SpeedSample readSpeedSample() {
    SpeedSample s;
    PoweredUp power;
    if (counterStartsAtConfigWord()) {
        s.config = readHere();
        SendCommand(kCmdIncrementAddress);
        readProgramWords(s);
        return s;
    }
    readProgramWords(s);
    loadConfigurationArea(kConfigAreaReadLoad);
    stepAddress(kDeviceIdSteps);
    if (gDevice.DeviceId != 0) s.deviceId = readHere();
    stepAddress(kConfigFromDeviceId);
    s.config = readHere();
    return s;
}

SpeedTestResult measureSpeed() {
    SpeedTestResult result;
    const MarginKept kept;
    setProgrammerMargin(std::nullopt);
    const SpeedSample reference = readSpeedSample();
    if (readSpeedSample() != reference ||
        (gDevice.DeviceId != 0 && deviceIdOf(reference.deviceId) != gDevice.DeviceId)) {
        result.outcome = SpeedTestResult::Outcome::NoAnswer;
        return result;
    }
    // A word read a bit too early comes back as its neighbour's bits: only words with both
    // levels in them show it.
    const bool anyMixed = mixed(reference.config) || mixed(reference.deviceId) ||
                          std::any_of(reference.words.begin(), reference.words.end(), mixed);
    if (!anyMixed) {
        result.outcome = SpeedTestResult::Outcome::Blank;
        return result;
    }
    bool anyRead = false;
    for (const std::uint32_t step : speedTestSteps()) {
        setProgrammerMargin(ProgrammerMargin{1, 0, step, ProgrammerMargin{}.pulsePercent});
        if (!readsRight(reference, kSpeedTestRepeats)) {
            result.firstFailingStepNs = step;
            break;
        }
        result.fastestStepNs = step;
        anyRead = true;
    }
    // The timing to be kept must read right too.
    if (anyRead) {
        setProgrammerMargin(marginForMeasuredStep(result.fastestStepNs));
        anyRead = readsRight(reference, kSpeedTestRepeats);
    }
    result.outcome =
        anyRead ? SpeedTestResult::Outcome::Measured : SpeedTestResult::Outcome::NoneRead;
    return result;
}

std::string speedTestReport(const SpeedTestResult& result) {
    switch (result.outcome) {
        case SpeedTestResult::Outcome::Measured: {
            const ProtocolTiming t = protocolTimingFor(serialTimes(gDevice.Family),
                                                       marginForMeasuredStep(result.fastestStepNs));
            return "Fastest step that read right: " + std::to_string(result.fastestStepNs) +
                   " ns; kept at twice it: clock " + std::to_string(t.clockHighNs) + " ns high, " +
                   std::to_string(t.clockLowNs) + " ns low";
        }
        case SpeedTestResult::Outcome::NoAnswer:
            return "No part answers: put the chosen device into the socket";
        case SpeedTestResult::Outcome::Blank:
            return "The part reads blank: the check needs a programmed part";
        case SpeedTestResult::Outcome::NoneRead:
            return "No faster timing reads right: the timing stays as it is";
    }
    return "";
}

namespace {
SpeedTestResult gLastSpeedTest;
}

std::string speedSettingLine(std::uint32_t fastestStepNs) {
    return "SpeedTest= " + std::to_string(fastestStepNs) + " ";
}

const SpeedTestResult& lastSpeedTest() {
    return gLastSpeedTest;
}

OpResult SpeedTest() {
    KeyEventsOnAtEnd keysOnAtEnd;
    gLastSpeedTest = {};
    OpResult refusal = OpResult::Ok;
    if (!SupportCheck(refusal)) return refusal;
    ProgressBox("Speed test ...", 0);
    gLastSpeedTest = measureSpeed();
    ProgressBox("off", 0);
    const std::string report = speedTestReport(gLastSpeedTest);
    switch (gLastSpeedTest.outcome) {
        case SpeedTestResult::Outcome::Measured:
            gSettings.SpeedTest = static_cast<std::int16_t>(gLastSpeedTest.fastestStepNs);
            applySpeedSetting();
            MessageBox(kBoxInfo, kModeOk, "Speed test", report,
                       speedSettingLine(gLastSpeedTest.fastestStepNs));
            return OpResult::Ok;
        case SpeedTestResult::Outcome::NoAnswer:
            reportHardwareFault(report);
            return OpResult::HardwareFault;
        case SpeedTestResult::Outcome::Blank:
        case SpeedTestResult::Outcome::NoneRead:
            MessageBox(kBoxError, kModeOk, "Speed test", report, "");
            return OpResult::Failed;
    }
    return OpResult::Failed;
}

}  // namespace tolmak

#pragma once
// The speed check: how fast this programmer reads the part in its socket right. It reads the
// device ID (where the part has one), the configuration word and the first program words at the
// timing of the hardware profile, then again at shorter and shorter steps, each several times
// over, keeps the fastest step that read right every time and backs off from it by a factor of
// two. It only reads; nothing is written to the part.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/protocol_timing.h"
#include "operations/op_result.h"

namespace tolmak {

// What one read of the part gives.
struct SpeedSample {
    std::uint16_t deviceId = 0;  // 0 for a part without one
    std::uint16_t config = 0;
    std::vector<std::uint16_t> words;
    bool operator==(const SpeedSample&) const = default;
};

// The program words read each time, and how many times each step must read right.
inline constexpr int kSpeedTestWords = 64;
inline constexpr int kSpeedTestRepeats = 8;
// The steps tried (nanoseconds beyond the documented times), slowest first.
const std::vector<std::uint32_t>& speedTestSteps();

// One read of the part at the current timing, powered up and down.
SpeedSample readSpeedSample();

struct SpeedTestResult {
    enum class Outcome {
        Measured,  // fastestStepNs read right; the programmer is to run at twice it
        NoAnswer,  // the part did not read the same twice at the profile's timing, or its ID
                   // is not the current device's
        Blank,     // the part reads erased: a timing fault could not be told from it
        NoneRead,  // not even the slowest step read right
    };
    Outcome outcome = Outcome::NoAnswer;
    std::uint32_t fastestStepNs = 0;
    std::optional<std::uint32_t> firstFailingStepNs;  // nothing when every step read right
};

// Runs the check on the part in the socket (the caller has checked the programmer). The margin
// in use before is in use after.
SpeedTestResult measureSpeed();

// The message that tells the result (the batch line and the dialog).
std::string speedTestReport(const SpeedTestResult& result);

}  // namespace tolmak

namespace tolmak {

// The settings line that keeps a check's result ("SpeedTest= 400 ").
std::string speedSettingLine(std::uint32_t fastestStepNs);

// The command (Settings > Hardware "Speed test", batch --speed-test): refuses a family this
// hardware cannot program, checks the programmer, runs the check on the current device and tells
// the result. A measured result becomes the settings' SpeedTest and the programmer's margin at
// once (the full-screen program writes it into the settings file as it writes the others). Ok
// when measured; HardwareFault when no part answers; Failed when the part reads blank or no
// faster timing reads right.
OpResult SpeedTest();
// The result of the last SpeedTest, for batch mode's lines.
const SpeedTestResult& lastSpeedTest();

}  // namespace tolmak

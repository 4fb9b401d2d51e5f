#pragma once
// The printer-port line driver: the programmer's lines written as whole port bytes, the timing
// waits against the interval timer, the calibrated bit delay, entering and leaving programming
// mode, and the check that the programmer answers.
#include <cstdint>
#include <optional>
#include <string>

#include "link/hardware_profile.h"
#include "platform/interrupts.h"
#include "shell_core/message_box.h"

namespace tolmak {

// Timer steps (the counter falls by 2 per input clock of 1.193182 MHz).
inline constexpr int kStepsPerFineUnit = 2;       // about 0.838 us
inline constexpr int kStepsPerCoarseUnit = 2200;  // about 0.922 ms
// The calibration: this many passes of the cost loop, and the step count the bit delay aims at.
inline constexpr std::uint32_t kCalibrationPasses = 4000;
inline constexpr int kCalibrationTargetSteps = 12000;
inline constexpr std::uint32_t kUnitsPerBitDelayPass = 4;
// 4000 passes last a few timer steps on a modern processor, so the calibration times a whole
// multiple of them: the multiple doubles until one timing lasts at least this many steps (about
// 0.43 ms; a step is then under 0.2 % of it). Of several timings at that multiple one of the
// fastest counts: an interruption only lengthens a timing, and the very fastest may come from a
// moment when the processor ran faster than it will while programming.
inline constexpr long kCalibrationMinimumSteps = 1024;
inline constexpr int kCalibrationTimings = 32;
inline constexpr int kCalibrationRank = 3;  // the fourth fastest
inline constexpr std::uint32_t kCalibrationMaxMultiple = 1u << 16;

inline constexpr std::uint16_t kStatusRegisterOffset = 1;
inline constexpr std::uint16_t kControlRegisterOffset = 2;
// Strobe, auto-feed and select-in asserted, initialise asserted (low); then initialise and
// auto-feed released.
inline constexpr std::uint8_t kControlInitialise = 0x0B;
inline constexpr std::uint8_t kControlRun = 0x0D;

// ---- Timing
std::uint16_t ReadTimerCounter();
void FineWait(int n);
void CoarseWait(int n);
// The time that every FineWait and CoarseWait so far asked for, in nanoseconds: the least a run of
// the programming algorithm can take.
std::uint64_t askedWaitNanoseconds();
// The program's clock in nanoseconds: the time base of the timer and of every step of the serial
// protocol.
std::uint64_t programClockNs();
// Waits until the program's clock reads `endNs` (at once when it already does).
void waitUntilNs(std::uint64_t endNs);
// A wait the device asks for (a programming pulse), measured from `startNs` on the program's
// clock; counted with the fine and coarse waits.
void waitDeviceTime(std::uint64_t startNs, std::uint64_t ns);
ProcessorFlags SaveAndDisableInterrupts();
void RestoreInterrupts(ProcessorFlags flags);
void BitDelay();
// The programmer's floor after a line change: that many passes of the bit delay's loop.
void floorDelay(std::uint32_t passes);
// A new pass count for the bit delay, measured against the interval timer.
std::int16_t CalibrateDelay();
// How many times CalibrateDelay has run in this process.
std::uint64_t calibrationsRun();
// The calibration arithmetic on two counter readings around the 4000 passes.
std::int16_t delayFromReadings(std::uint16_t t1, std::uint16_t t2);
// The same for `multiple` times 4000 passes that lasted `elapsedSteps` timer steps: the pass
// count whose bit delay lasts 12 steps.
std::int16_t delayFromElapsed(long elapsedSteps, std::uint32_t multiple);
// The busy loop that the bit delay and the calibration share: one pass is one cost unit.
void spinCostUnits(std::uint32_t units);

// ---- Lines
// Recomputes DataInZero and the seven line states of a profile for a device.
void deriveLineStates(HardwareProfile& profile, const std::string& deviceName, int vppLineSelect);
// The same for the current device and gHardware, then StateIdle to the data register.
void ComposeLineStates();
// Whether a word of the BIOS printer-port table is a printer-port address this program accepts.
bool isPrinterPortAddress(std::uint16_t word);
// The base address of printer port n, or 0 when it is unusable.
std::uint16_t LookUpPort(int n);
// The box that tells the user that printer port n is unusable, and why.
BoxText badPortBox(int n);
// The port set-up of the start-up sequence; with an unusable port, the box the caller shows.
std::optional<BoxText> InitPort();
// Writes a line state to the data register (nothing while no port is known).
void writeLines(std::uint8_t state);
// The lines to idle: the first thing done on every way out of the program.
void writeIdleLines();
// Hands the current idle state and port to the signal path (ComposeLineStates does it too).
void publishIdleForSignals();
// The lines to idle from a signal handler; async-signal-safe.
void writeIdleLinesFromSignal();
// Makes every way out of the program (Exit, fatal failure, signal, uncaught exception) idle the
// lines before anything else.
void registerPortIdleExitHook();
// 0 when the device drives a 0 on its data line, DataIn when it drives a 1.
int SampleDataIn();
void PowerUp();
void PowerDown();

// The programmer powered up for the lifetime of the scope and powered down however it ends.
class PoweredUp {
  public:
    PoweredUp() { PowerUp(); }
    ~PoweredUp() { PowerDown(); }
    PoweredUp(const PoweredUp&) = delete;
    PoweredUp& operator=(const PoweredUp&) = delete;
};
// Whether the programmer answers: the data line must follow data-out while the supply is on and
// fall with it. On a fault, the two lines the user is to be told; the caller tells them.
struct HardwareCheck {
    bool answers = false;
    std::string line1;
    std::string line2;
    // An unusable port, told before the fault.
    std::optional<BoxText> portProblem;
    explicit operator bool() const { return answers; }
};
// Takes up the line states of the current device and the port, then checks the programmer.
HardwareCheck CheckHardware();

}  // namespace tolmak

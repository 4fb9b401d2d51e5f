#include "link/line_driver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "catalogue/device_descriptor.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/interval_timer.h"
#include "platform/port_io.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

// The bus settles between latching the counter and reading it.
[[gnu::noinline]] void shortPause() {
    asm volatile("");
}

std::uint16_t stepsSince(std::uint16_t start) {
    return static_cast<std::uint16_t>(ReadTimerCounter() - start);
}

// Spins until more than `steps` timer steps have passed since the reading `start`. The counter
// moves in whole input clocks, so a difference of exactly `steps` can be reached up to one input
// clock early; asking for more than that keeps every wait at least as long as it asks.
void spinSteps(std::uint16_t start, int steps) {
    while (stepsSince(start) <= steps) {
    }
}

// Waits of a coarse unit and more sleep until this long before their end and spin the rest, so
// that a long wait costs little processor time and still never ends early.
constexpr std::uint64_t kSpinTailNs = 100'000;
constexpr std::uint64_t kSleepFromSteps = kStepsPerCoarseUnit;
constexpr std::uint64_t kSleepFromNs = 900'000;  // about a coarse unit

// Sleeps through all but the tail of a wait of that many timer steps from now; returns the time at
// which the wait may end (0: spin the whole wait). A virtual clock moves on by any wait at once,
// so that no wait costs thousands of timer readings there.
std::uint64_t sleepMostOf(std::uint64_t steps) {
    Clock& clock = activeClock();
    const std::uint64_t start = clock.nowNanoseconds();
    // One input clock (two steps) more than asked, as the spin below does.
    const auto ns = static_cast<std::uint64_t>(std::ceil(timerStepsToNanoseconds(steps + 2)));
    const std::uint64_t end = start + ns;
    // A virtual clock keeps exact time: it moves by the whole wait at once, however short, and
    // the spin after it ends at its first reading.
    if (clock.sleep(ns)) return end;
    if (steps < kSleepFromSteps) return 0;
    if (ns > kSpinTailNs) std::this_thread::sleep_for(std::chrono::nanoseconds(ns - kSpinTailNs));
    return end;
}

std::uint64_t gAskedWaitNs = 0;

void countAskedSteps(std::uint64_t steps) {
    gAskedWaitNs += static_cast<std::uint64_t>(std::llround(timerStepsToNanoseconds(steps)));
}

// Spins on the timer until the clock reads the time; reading the timer is what moves a virtual
// clock.
void spinUntil(std::uint64_t endNs) {
    while (activeClock().nowNanoseconds() < endNs) static_cast<void>(ReadTimerCounter());
}

constexpr std::uint64_t kChainFactor = 0x9E3779B97F4A7C15ull;  // odd: the chain never dies out

constexpr std::uint8_t lowByte(int sum) {
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// The idle byte and the port for a signal handler, which must not read gHardware while the
// program may be changing it.
std::atomic<std::uint8_t> gSignalIdleState{0};
std::atomic<std::uint16_t> gSignalPortBase{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free &&
              std::atomic<std::uint16_t>::is_always_lock_free);

}  // namespace

// ---- Timing

std::uint16_t ReadTimerCounter() {
    const ProcessorFlags flags = SaveAndDisableInterrupts();
    outPort(kTimerModePort, kTimerLatchChannel0);
    shortPause();
    const std::uint8_t low = inPort(kTimerChannel0Port);
    shortPause();
    const std::uint8_t high = inPort(kTimerChannel0Port);
    RestoreInterrupts(flags);
    return static_cast<std::uint16_t>(~((high << 8) | low));
}

void FineWait(int n) {
    countAskedSteps(static_cast<std::uint64_t>(kStepsPerFineUnit) * std::max(n, 0));
    const ProcessorFlags flags = SaveAndDisableInterrupts();
    const std::uint16_t start = ReadTimerCounter();
    if (const std::uint64_t end = sleepMostOf(static_cast<std::uint64_t>(kStepsPerFineUnit) * n)) {
        spinUntil(end);
    } else {
        spinSteps(start, kStepsPerFineUnit * n);
    }
    RestoreInterrupts(flags);
}

void CoarseWait(int n) {
    countAskedSteps(static_cast<std::uint64_t>(kStepsPerCoarseUnit) * std::max(n, 0));
    const ProcessorFlags flags = SaveAndDisableInterrupts();
    if (const std::uint64_t end =
            sleepMostOf(static_cast<std::uint64_t>(kStepsPerCoarseUnit) * std::max(n, 0))) {
        // The n intervals back to back, each one input clock longer than asked.
        spinUntil(end + static_cast<std::uint64_t>(
                            std::ceil(timerStepsToNanoseconds(2.0 * std::max(n - 1, 0)))));
    } else {
        for (int i = 0; i < n; ++i) spinSteps(ReadTimerCounter(), kStepsPerCoarseUnit);
    }
    RestoreInterrupts(flags);
}

std::uint64_t programClockNs() {
    return activeClock().nowNanoseconds();
}

void waitUntilNs(std::uint64_t endNs) {
    Clock& clock = activeClock();
    const std::uint64_t now = clock.nowNanoseconds();
    if (now >= endNs) return;
    const std::uint64_t left = endNs - now;
    // A virtual clock moves on by the wait at once.
    if (clock.sleep(left)) return;
    if (left >= kSpinTailNs + kSleepFromNs)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left - kSpinTailNs));
    while (clock.nowNanoseconds() < endNs) {
    }
}

void waitDeviceTime(std::uint64_t startNs, std::uint64_t ns) {
    gAskedWaitNs += ns;
    waitUntilNs(startNs + ns);
}

std::uint64_t askedWaitNanoseconds() {
    return gAskedWaitNs;
}

ProcessorFlags SaveAndDisableInterrupts() {
    return clearInterruptFlag();
}

void RestoreInterrupts(ProcessorFlags flags) {
    restoreInterruptFlag(flags);
}

void spinCostUnits(std::uint32_t units) {
    if (activeClock().busyLoop(units)) return;  // a virtual clock has counted the time
    // Each pass is one multiplication that depends on the one before, in a register that the
    // empty asm claims to change, so the optimiser must do every pass. A chain of multiplications
    // is paced by their latency alone, which a busy neighbour on the same core hardly changes.
    std::uint64_t chain = 1;
    for (std::uint32_t left = units; left != 0; --left) {
        chain *= kChainFactor;
        asm volatile("" : "+r"(chain), "+r"(left));
    }
}

void BitDelay() {
    floorDelay(gHardware.ProgDelay > 1 ? static_cast<std::uint32_t>(gHardware.ProgDelay) : 1);
}

void floorDelay(std::uint32_t passes) {
    spinCostUnits(kUnitsPerBitDelayPass * std::max<std::uint32_t>(passes, 1));
}

std::int16_t delayFromElapsed(long elapsedSteps, std::uint32_t multiple) {
    // Halves go to the even neighbour, as numbers of the settings file are rounded.
    const long result =
        elapsedSteps <= 0
            ? 1
            : std::lrint(static_cast<double>(kCalibrationTargetSteps) * multiple / elapsedSteps);
    return static_cast<std::int16_t>(result & 0x7FFF);
}

std::int16_t delayFromReadings(std::uint16_t t1, std::uint16_t t2) {
    long elapsed = static_cast<long>(t2) - static_cast<long>(t1);
    if (t1 > t2) elapsed += 65535;  // as the counter wrapped; 65535, not 65536
    return delayFromElapsed(elapsed, 1);
}

namespace {

// The counter repeats after 65536 steps; a timing that an interruption stretched past half of
// that could read as short, so the clock behind the timer tells such a timing apart.
constexpr double kLongestTrustedTimingSteps = 32768;
constexpr long kUntrustedTiming = std::numeric_limits<long>::max();

// Timer steps that `multiple` times the calibration passes last, read as the 16-bit difference.
long timeCalibrationPasses(std::uint32_t multiple) {
    const std::uint64_t startNs = activeClock().nowNanoseconds();
    const std::uint16_t t1 = ReadTimerCounter();
    spinCostUnits(kCalibrationPasses * multiple);
    const std::uint16_t t2 = ReadTimerCounter();
    const double tookNs = static_cast<double>(activeClock().nowNanoseconds() - startNs);
    if (tookNs > timerStepsToNanoseconds(kLongestTrustedTimingSteps)) return kUntrustedTiming;
    return static_cast<std::uint16_t>(t2 - t1);
}

}  // namespace

namespace {
std::uint64_t gCalibrations = 0;
}  // namespace

std::uint64_t calibrationsRun() {
    return gCalibrations;
}

std::int16_t CalibrateDelay() {
    ++gCalibrations;
    // The doubling also wakes a processor that idles at a low clock before the timings count.
    std::uint32_t multiple = 1;
    long chosen = timeCalibrationPasses(multiple);
    for (;;) {
        while (chosen < kCalibrationMinimumSteps && multiple < kCalibrationMaxMultiple) {
            multiple *= 2;
            chosen = timeCalibrationPasses(multiple);
        }
        std::array<long, kCalibrationTimings> timings;
        for (long& t : timings) t = timeCalibrationPasses(multiple);
        std::nth_element(timings.begin(), timings.begin() + kCalibrationRank, timings.end());
        chosen = timings[kCalibrationRank];
        // An interrupted timing may have stopped the doubling too early.
        if (chosen >= kCalibrationMinimumSteps || multiple >= kCalibrationMaxMultiple) break;
    }
    if (chosen == kUntrustedTiming) return delayFromReadings(0, 0);
    return delayFromElapsed(chosen, multiple);
}

// ---- Lines

void deriveLineStates(HardwareProfile& hw, const std::string& deviceName, int vppLineSelect) {
    int vppActive = hw.VppOn, vppInactive = hw.VppOff, otherVppOff = hw.VppOff2;
    if (programmingVppLine(deviceName, vppLineSelect) == 2) {
        vppActive = hw.VppOn2;
        vppInactive = hw.VppOff2;
        otherVppOff = hw.VppOff;
    }
    // Both pairs describing one physical line: its off value is counted once.
    if (hw.VppOn2 == hw.VppOn && hw.VppOff2 == hw.VppOff) otherVppOff = 0;
    hw.DataInZero = hw.Dneg == 1 ? hw.DataIn : 0;
    hw.StateIdle = lowByte(hw.VddOff + vppInactive + hw.ClkLo + hw.OutLo + otherVppOff);
    hw.StateVdd = lowByte(hw.VddOn + vppInactive + hw.ClkLo + hw.OutLo + otherVppOff);
    hw.StateVddData = lowByte(hw.VddOn + vppInactive + hw.ClkLo + hw.OutHi + otherVppOff);
    hw.StateClk0Data0 = lowByte(hw.VddOn + vppActive + hw.ClkLo + hw.OutLo + otherVppOff);
    hw.StateClk0Data1 = lowByte(hw.VddOn + vppActive + hw.ClkLo + hw.OutHi + otherVppOff);
    hw.StateClk1Data0 = lowByte(hw.VddOn + vppActive + hw.ClkHi + hw.OutLo + otherVppOff);
    hw.StateClk1Data1 = lowByte(hw.VddOn + vppActive + hw.ClkHi + hw.OutHi + otherVppOff);
    hw.StateVpp = lowByte(hw.VddOff + vppActive + hw.ClkLo + hw.OutLo + otherVppOff);
}

void ComposeLineStates() {
    deriveLineStates(gHardware, gDevice.Name, gDevice.VppLineSelect);
    publishIdleForSignals();
    writeLines(gHardware.StateIdle);
}

bool isPrinterPortAddress(std::uint16_t word) {
    return word == 0x3BC || word == 0x278 || word == 0x378;
}

std::uint16_t LookUpPort(int n) {
    if (n >= 0 && n <= 3) {
        // The BIOS data area's printer-port table; n = 0 reaches the word before it.
        const std::uint16_t word = biosDataWord(0x406 + 2u * static_cast<unsigned>(n));
        if (isPrinterPortAddress(word)) return word;
    }
    return 0;
}

BoxText badPortBox(int n) {
    // The line below says why, as far as the port set-up knows.
    std::string cause = printerPortProblem(n);
    if (n < 1 || n > kPrinterPortCount)
        cause = "LptPort=" + std::to_string(n) + ": only LPT1 to LPT3 exist";
    return {kBoxNoTitle, 3, "", "Bad LPT Port Addres", cause};
}

void writeLines(std::uint8_t state) {
    if (gHardware.PortBase != 0) outPort(gHardware.PortBase, state);
}

void writeIdleLines() {
    writeLines(gHardware.StateIdle);
}

void publishIdleForSignals() {
    gSignalIdleState.store(gHardware.StateIdle);
    gSignalPortBase.store(gHardware.PortBase);
}

void writeIdleLinesFromSignal() {
    const std::uint16_t base = gSignalPortBase.load();
    if (base != 0) outPortFromSignal(base, gSignalIdleState.load());
}

void registerPortIdleExitHook() {
    registerExitHook(kExitRankPortIdle, [] { writeIdleLines(); });
    registerSignalSafeExitHook(kExitRankPortIdle, writeIdleLinesFromSignal);
}

std::optional<BoxText> InitPort() {
    gHardware.PortBase = LookUpPort(gHardware.LptPort);
    ComposeLineStates();
    if (gHardware.PortBase == 0) return badPortBox(gHardware.LptPort);
    outPort(gHardware.PortBase, 0);
    outPort(gHardware.PortBase + kControlRegisterOffset, kControlInitialise);
    CoarseWait(5);
    outPort(gHardware.PortBase + kControlRegisterOffset, kControlRun);
    return std::nullopt;
}

int SampleDataIn() {
    const int status = inPort(gHardware.PortBase + kStatusRegisterOffset);
    return (status & gHardware.DataIn) ^ gHardware.DataInZero;
}

namespace {

// The waits of a power cycle: after the first supply rises, after the second, and after the
// programming voltage or supply goes on the way out.
constexpr int kFirstSupplyFineUnits = 3200;
constexpr int kSecondSupplyCoarseUnits = 7;
constexpr int kPowerDownCoarseUnits = 15;

bool vppBeforeVdd() {
    return !gLowVoltage && familyTraits(gDevice.Family).entryOrder == EntryOrder::VppThenVdd;
}

}  // namespace

void PowerUp() {
    const ProcessorFlags flags = SaveAndDisableInterrupts();
    if (vppBeforeVdd()) {
        // A part whose program runs as soon as it has a supply (MCLR disabled, internal
        // oscillator) can only be entered with MCLR at the programming voltage before the supply
        // rises: clock and data low, then the programming voltage, then the supply.
        writeLines(gHardware.StateIdle);
        writeLines(gHardware.StateVpp);
    } else {
        writeLines(gHardware.StateVdd);
    }
    FineWait(kFirstSupplyFineUnits);
    writeLines(gHardware.StateClk0Data0);
    CoarseWait(kSecondSupplyCoarseUnits);
    RestoreInterrupts(flags);
}

void PowerDown() {
    // The programming voltage holds a part entered with it first until its supply is gone, so
    // that its program never runs; the other parts lose the programming voltage first.
    writeLines(vppBeforeVdd() ? gHardware.StateVpp : gHardware.StateVdd);
    CoarseWait(kPowerDownCoarseUnits);
    writeLines(gHardware.StateIdle);
}

HardwareCheck CheckHardware() {
    ComposeLineStates();
    gHardware.PortBase = LookUpPort(gHardware.LptPort);
    publishIdleForSignals();
    if (gHardware.PortBase != 0) {
        if (vppBeforeVdd()) {
            // The supply alone would start the program of a part set to its internal oscillator
            // with MCLR disabled, which may drive the data pin: such a part is checked in
            // programming mode, entered and left as its commands enter and leave it.
            PowerUp();
            writeLines(gHardware.StateClk0Data1);
        } else {
            writeLines(gHardware.StateVddData);
        }
        CoarseWait(10);
        const int a = SampleDataIn();
        if (vppBeforeVdd()) PowerDown();
        writeLines(gHardware.StateIdle);
        CoarseWait(10);
        const int b = SampleDataIn();
        if (a == gHardware.DataIn && b == 0) return {true, "", "", std::nullopt};
    }
    HardwareCheck fault{false, "Hardware Fault", "Check power, connections and port!",
                        std::nullopt};
    if (gHardware.PortBase == 0) fault.portProblem = badPortBox(gHardware.LptPort);
    return fault;
}

}  // namespace tolmak

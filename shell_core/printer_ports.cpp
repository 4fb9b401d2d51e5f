#include "shell_core/printer_ports.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/line_trace.h"
#include "platform/clock.h"
#include "platform/direct_io_port.h"
#include "platform/exit_hooks.h"
#include "platform/ppdev_port.h"
#include "platform/printer_port.h"
#include "shell_core/gpio_pins.h"
#include "shell_core/gpio_programmer_port.h"
#include "shell_core/settings.h"
#include "shell_core/simulated_port.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {

namespace {

std::array<PortChoice, kPrinterPortCount> gChosen;
// The choice each LPT number's value named, kept when its backend could not be opened (a GPIO
// port whose pin map cannot be read is still a GPIO port to set up).
std::array<PortChoice, kPrinterPortCount> gNamed;
// The line trace every backend is wrapped in (TOLMAK_TRACE), or nothing.
std::shared_ptr<LineTrace> gTrace;
std::vector<std::string> gProblems;
// The file that the simulated programmer reports to (TOLMAK_SIM_TRACE).
int gSimReportFd = -1;

// Where the virtual clock starts: any fixed time, so that runs on it repeat exactly.
constexpr std::uint64_t kVirtualClockStartNs = 1'000'000'000;

// The clock of a program with a simulated port on the virtual clock: the virtual clock while the
// hardware profile names such a port, the monotonic clock while it names another (a real port
// must never be timed by a clock that skips its waits). Each reading continues from the last one
// when the profile changes its port, so the time never runs back. Used on the program's thread
// only, as the ports and the timer are.
class ProgramClock : public Clock {
  public:
    std::uint64_t nowNanoseconds() override {
        const int s = source();
        const std::uint64_t raw = clock(s).nowNanoseconds();
        if (raw + offset_[s] < last_) offset_[s] = last_ - raw;
        last_ = raw + offset_[s];
        return last_;
    }
    void portAccess() override { clock(source()).portAccess(); }
    bool busyLoop(std::uint64_t units) override { return clock(source()).busyLoop(units); }
    bool sleep(std::uint64_t ns) override { return clock(source()).sleep(ns); }

  private:
    static constexpr int kMonotonic = 0, kVirtual = 1;
    int source() const {
        const int lpt = gHardware.LptPort;
        return lpt >= 1 && lpt <= kPrinterPortCount && gChosen[lpt - 1].virtualClock ? kVirtual
                                                                                     : kMonotonic;
    }
    Clock& clock(int s) { return s == kVirtual ? static_cast<Clock&>(virtual_) : monotonic_; }

    MonotonicClock monotonic_;
    VirtualClock virtual_{kVirtualClockStartNs};
    std::array<std::uint64_t, 2> offset_{};
    std::uint64_t last_ = 0;
};

std::string parportPath(int n) {
    return "/dev/parport" + std::to_string(n);
}

std::string variableName(int i) {
    return "TOLMAK_LPT" + std::to_string(i + 1);
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The simulator's own spelling of a part name, matched without regard to case as DOS matched
// device names; empty when it knows no such part.
std::string knownPartName(const std::string& name) {
    for (const std::string& known : sim::knownPartNames())
        if (upperCase(known) == upperCase(name)) return known;
    return "";
}

// The variable's value, or nothing when it is unset or holds blanks only.
std::optional<std::string> variable(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr || trimmedValue(v).empty()) return std::nullopt;
    return std::string(v);
}

// Why an LPT number got no backend, for the message that its port is bad.
std::string unservedCause(int i, const std::optional<std::string>& value) {
    const std::string name = variableName(i);
    if (value) {
        const auto choice = parsePortChoice(*value);
        if (choice && choice->kind == PortChoice::Kind::Simulated)
            return "unknown simulated part " + choice->device;
        return name + "=" + trimmedValue(*value) + " names no port";
    }
    return "no " + parportPath(i) + ", and " + name + " is not set";
}

// The choice a set variable names, with a named simulated part in the simulator's spelling;
// nothing, with the problem appended, when it names no port or an unknown part.
std::optional<PortChoice> namedChoice(int i, const std::string& value,
                                      std::vector<std::string>& problems) {
    auto choice = parsePortChoice(value);
    if (!choice) {
        problems.push_back(variableName(i) + ": \"" + value + "\" names no port");
        return std::nullopt;
    }
    if (choice->kind == PortChoice::Kind::Simulated && !choice->device.empty()) {
        const std::string known = knownPartName(choice->device);
        if (known.empty()) {
            problems.push_back(variableName(i) + ": unknown simulated part " + choice->device);
            return std::nullopt;
        }
        choice->device = known;
    }
    return choice;
}

bool machineHasParport() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        if (entry.path().filename().string().rfind("parport", 0) == 0) return true;
    }
    return false;
}

void openSimReport() {
    if (gSimReportFd >= 0) return;
    if (const auto path = variable("TOLMAK_SIM_TRACE"))
        gSimReportFd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The backend a choice names, or nothing with the reason in error.
std::unique_ptr<PrinterPort> openBackend(int i, const PortChoice& c,
                                         const std::optional<std::string>& value,
                                         std::string& error) {
    switch (c.kind) {
        case PortChoice::Kind::None:
            error = unservedCause(i, value);
            return nullptr;
        case PortChoice::Kind::Simulated:
            // The options were checked when the value was taken.
            return makeSimulatedProgrammerPort(c.device, c.simOptions, gSimReportFd);
        case PortChoice::Kind::Ppdev:
            return openPpdevPort(c.device, error);
        case PortChoice::Kind::DirectIo:
            return openDirectIoPort(c.address, error);
        case PortChoice::Kind::Gpio: {
            std::string pinProblem;
            const auto map = parseGpioPins(gSettings.GpioPins, pinProblem);
            if (!map) {
                error = "GpioPins: " + pinProblem;
                return nullptr;
            }
            return openGpioProgrammerPort(c.device, *map, error);
        }
    }
    return nullptr;
}

// The program's clock once a simulated port runs on the virtual clock; set up once, as it must
// outlive every use of the ports.
void useProgramClockForVirtualPorts() {
    const bool anyVirtual = std::any_of(gChosen.begin(), gChosen.end(),
                                        [](const PortChoice& c) { return c.virtualClock; });
    if (anyVirtual) {
        static ProgramClock programClock;
        setActiveClock(&programClock);
    }
}

}  // namespace

std::array<PortChoice, 3> choosePorts(const std::array<std::optional<std::string>, 3>& variables,
                                      const std::function<bool(int)>& parportExists,
                                      bool anyParport, std::vector<std::string>& problems) {
    std::array<PortChoice, 3> chosen{};
    for (int i = 0; i < 3; ++i) {
        if (variables[i]) {
            if (auto choice = namedChoice(i, *variables[i], problems)) chosen[i] = *choice;
        } else if (parportExists(i)) {
            chosen[i] = {PortChoice::Kind::Ppdev, parportPath(i), 0, {}};
        } else if (i == 0 && !anyParport) {
            chosen[i].kind = PortChoice::Kind::Simulated;
        }
    }
    return chosen;
}

bool portRunsOnVirtualClock(int lpt, const std::string& given) {
    if (lpt < 1 || lpt > kPrinterPortCount) return false;
    std::optional<std::string> value = variable(variableName(lpt - 1));
    if (!given.empty()) value = given;
    if (!value) return false;
    const auto choice = parsePortChoice(*value);
    return choice && choice->virtualClock;
}

std::int16_t measureBitDelayFor(int lpt, const std::string& given) {
    if (!portRunsOnVirtualClock(lpt, given)) return CalibrateDelay();
    // A clock like the one the port will run on, made active for the measurement alone.
    Clock& previous = activeClock();
    VirtualClock clock{kVirtualClockStartNs};
    setActiveClock(&clock);
    const std::int16_t delay = CalibrateDelay();
    setActiveClock(&previous);
    return delay;
}

void setUpPrinterPorts() {
    std::array<std::optional<std::string>, 3> variables;
    for (int i = 0; i < 3; ++i) variables[i] = variable(variableName(i));
    openSimReport();
    const bool anyParport = machineHasParport();
    gProblems.clear();
    std::string traceProblem;
    gTrace = lineTraceFromEnvironment(traceProblem);
    const std::shared_ptr<LineTrace>& trace = gTrace;
    if (!traceProblem.empty()) gProblems.push_back(traceProblem);
    gChosen = choosePorts(
        variables, [](int n) { return std::filesystem::exists(parportPath(n)); }, anyParport,
        gProblems);
    gNamed = gChosen;
    for (int i = 0; i < kPrinterPortCount; ++i) {
        std::string error;
        std::unique_ptr<PrinterPort> port = openBackend(i, gChosen[i], variables[i], error);
        if (!error.empty() && gChosen[i].kind != PortChoice::Kind::None) {
            gProblems.push_back("LPT" + std::to_string(i + 1) + ": " + error);
            gChosen[i] = {};
        }
        if (port && trace) port = std::make_unique<TracingPort>(i + 1, std::move(port), trace);
        attachPrinterPort(i + 1, std::move(port));
        setPrinterPortProblem(i + 1, error);
    }
    useProgramClockForVirtualPorts();
    registerPortIdleExitHook();
    registerExitHook(kExitRankPortRelease, [] { releasePrinterPorts(); });
}

bool programmerIsSimulated() {
    const int lpt = gHardware.LptPort;
    return lpt >= 1 && lpt <= kPrinterPortCount &&
           gChosen[lpt - 1].kind == PortChoice::Kind::Simulated;
}

std::string programmerLabel() {
    if (!programmerIsSimulated()) return "";
    const std::string& part = gChosen[gHardware.LptPort - 1].device;
    return part.empty() ? "Simulated programmer" : "Simulated programmer, " + part;
}

std::optional<sim::BoardLines> simulatedBoardLines() {
    return simulatedPortLines(innermostPort(printerPortAt(gHardware.LptPort)));
}

bool portIsGpio(int lpt) {
    return lpt >= 1 && lpt <= kPrinterPortCount && gNamed[lpt - 1].kind == PortChoice::Kind::Gpio;
}

std::string portBackendText(int lpt) {
    if (lpt < 1 || lpt > kPrinterPortCount) return "";
    const PortChoice& named = gNamed[lpt - 1];
    std::string text = "LPT" + std::to_string(lpt) + ": ";
    switch (named.kind) {
        case PortChoice::Kind::None:
            return text + "not served";
        case PortChoice::Kind::Simulated:
            text += "simulated";
            break;
        case PortChoice::Kind::Ppdev:
            text += named.device;
            break;
        case PortChoice::Kind::DirectIo: {
            char address[8];
            std::snprintf(address, sizeof address, "%X", named.address);
            text += std::string("io:") + address;
            break;
        }
        case PortChoice::Kind::Gpio:
            text += "gpio:" + named.device;
            break;
    }
    if (printerPortAt(lpt) == nullptr) text += " (not open)";
    return text;
}

void reopenGpioPort(int lpt) {
    if (!portIsGpio(lpt)) return;
    const int i = lpt - 1;
    // The lines are given back before they are asked for again under the new map.
    attachPrinterPort(lpt, nullptr);
    std::string error;
    std::unique_ptr<PrinterPort> port = openBackend(i, gNamed[i], std::nullopt, error);
    const std::string prefix = "LPT" + std::to_string(lpt) + ": ";
    std::erase_if(gProblems, [&prefix](const std::string& p) { return p.rfind(prefix, 0) == 0; });
    if (!error.empty()) gProblems.push_back(prefix + error);
    gChosen[i] = error.empty() ? gNamed[i] : PortChoice{};
    if (port && gTrace) port = std::make_unique<TracingPort>(lpt, std::move(port), gTrace);
    attachPrinterPort(lpt, std::move(port));
    setPrinterPortProblem(lpt, error);
}

const std::vector<std::string>& printerPortProblems() {
    return gProblems;
}

}  // namespace tolmak

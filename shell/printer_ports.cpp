#include "shell/printer_ports.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "catalogue/device_descriptor.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/line_trace.h"
#include "platform/clock.h"
#include "platform/direct_io_port.h"
#include "platform/exit_hooks.h"
#include "platform/ppdev_port.h"
#include "platform/printer_port.h"
#include "sim/eeprom_pic.h"
#include "sim/part_faults.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {

namespace {

std::array<PortChoice, kPrinterPortCount> gChosen;
std::vector<std::string> gProblems;
// The file that the simulated programmer reports to (TOLMAK_SIM_TRACE).
int gSimReportFd = -1;

// The option of a simulated port that puts it on the virtual clock; the simulator's own fault
// options are the others.
constexpr const char* kVirtualClockOption = "virtual";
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

// The board keeps time on whatever clock is active when it is used.
class ActiveClock : public Clock {
  public:
    std::uint64_t nowNanoseconds() override { return activeClock().nowNanoseconds(); }
};

// TOLMAK_SIM_STORE names a file that keeps the memory of a simulated EEPROM part between runs
// (program words, data bytes, ID words, configuration word), so that one run can program a part
// and the next read it back. A file that names another part is left alone.
std::string simStorePath() {
    const char* path = std::getenv("TOLMAK_SIM_STORE");
    return path != nullptr ? path : "";
}

void loadStoredPart(sim::SimulatedPic* part, const std::string& path) {
    auto* eeprom = dynamic_cast<sim::EepromPic*>(part);
    if (eeprom == nullptr || path.empty()) return;
    std::ifstream in(path);
    std::string name;
    if (!(in >> name) || name != eeprom->name()) return;
    unsigned config = 0, words = 0, bytes = 0, value = 0;
    in >> std::hex >> config;
    eeprom->setConfigWord(static_cast<std::uint16_t>(config));
    for (int k = 0; k < 4 && in >> value; ++k)
        eeprom->setIdWord(k, static_cast<std::uint16_t>(value));
    in >> words;
    for (unsigned a = 0; a < words && a < eeprom->programWords() && in >> value; ++a) {
        eeprom->setProgramWord(a, static_cast<std::uint16_t>(value));
    }
    in >> bytes;
    for (unsigned a = 0; a < bytes && a < eeprom->dataBytes() && in >> value; ++a) {
        eeprom->setDataByte(a, static_cast<std::uint8_t>(value));
    }
}

void writeStoredPart(const sim::EepromPic& part, std::ostream& out) {
    out << part.name() << '\n' << std::hex << part.configWord() << '\n';
    for (int k = 0; k < 4; ++k) out << part.idWord(k) << (k == 3 ? '\n' : ' ');
    out << part.programWords() << '\n';
    for (std::uint32_t a = 0; a < part.programWords(); ++a) {
        out << part.programWord(a) << ((a % 16 == 15) ? '\n' : ' ');
    }
    out << '\n' << part.dataBytes() << '\n';
    for (std::uint32_t a = 0; a < part.dataBytes(); ++a) {
        out << part.dataByte(a) << ((a % 16 == 15) ? '\n' : ' ');
    }
    out << '\n';
}

// Written to a file of its own and renamed over the store, so that a run killed while it saves
// leaves the store as it was.
void saveStoredPart(const sim::SimulatedPic* part, const std::string& path) {
    const auto* eeprom = dynamic_cast<const sim::EepromPic*>(part);
    if (eeprom == nullptr || path.empty()) return;
    const std::string temporary = path + ".~" + std::to_string(::getpid());
    std::ofstream out(temporary, std::ios::trunc);
    writeStoredPart(*eeprom, out);
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(temporary, path, ec);
    if (!out || ec) std::filesystem::remove(temporary, ec);
}

// The simulated programmer of the interactive program: the part in its socket follows the
// device the user selects (a fresh blank part after each change of device, its contents kept
// between commands), unless one part was named for the port.
class SimulatedProgrammerPort : public PrinterPort {
  public:
    SimulatedProgrammerPort(std::string fixedPart, sim::PartFaults faults, int reportFd)
        : fixed_(std::move(fixedPart)),
          faults_(std::move(faults)),
          board_(clock_),
          store_(simStorePath()) {
        board_.setStuckDataLine(faults_.stuck);
        board_.setLineReport(reportFd);
        // The traces of the board and the part are for tests; a run keeps them only when a test
        // asked for the report, so that a long session does not grow without bound.
        board_.setTraceKept(traceKept());
    }
    ~SimulatedProgrammerPort() override {
        board_.reportLines();
        saveStoredPart(board_.part(), store_);
    }
    SimulatedProgrammerPort(const SimulatedProgrammerPort&) = delete;
    SimulatedProgrammerPort& operator=(const SimulatedProgrammerPort&) = delete;

    void writeData(std::uint8_t value) override {
        follow();
        const bool powered = board_.lines().vdd;
        board_.writeData(value);
        // The part is stored each time its supply goes off, so that a run ended by a kill leaves
        // it as it was when last powered down.
        if (powered && !board_.lines().vdd) saveStoredPart(board_.part(), store_);
    }
    void writeDataFromSignal(std::uint8_t value) override { board_.writeDataFromSignal(value); }
    std::uint8_t readStatus() override {
        follow();
        return board_.readStatus();
    }
    void writeControl(std::uint8_t value) override { board_.writeControl(value); }
    const sim::ProgrammerBoard& board() const { return board_; }

  private:
    void follow() {
        const std::string& wanted = fixed_.empty() ? gDevice.Name : fixed_;
        if (inserted_ && wanted == current_) return;
        auto part = faults_.emptySocket ? nullptr : partFor(wanted);
        if (part) {
            sim::applyPartFaults(*part, faults_);
            part->setTraceKept(traceKept());
        }
        board_.insert(std::move(part));
        loadStoredPart(board_.part(), store_);
        current_ = wanted;
        inserted_ = true;
    }

    static bool traceKept() { return std::getenv("TOLMAK_SIM_TRACE") != nullptr; }

    std::unique_ptr<sim::SimulatedPic> partFor(const std::string& name) const {
        if (auto known = sim::makeKnownPart(name)) return known;
        // A part the simulator does not know: one of the current device's family and geometry.
        if (!fixed_.empty() || gDevice.Family == kFamilyUnsupported || gDevice.ProgramSize <= 0) {
            return nullptr;
        }
        sim::GenericPart part;
        part.kind = gDevice.Family == kFamilyEeprom14  ? sim::PartKind::Eeprom14
                    : gDevice.Family == kFamilyEprom12 ? sim::PartKind::Eprom12
                                                       : sim::PartKind::Eprom14;
        part.programWords = static_cast<std::uint32_t>(gDevice.ProgramSize);
        part.dataBytes = static_cast<std::uint32_t>(std::max<int>(0, gDevice.DataSize));
        part.vppLine = programmingVppLine(gDevice.Name, gDevice.VppLineSelect);
        part.calibrationWord = gDevice.CalibrationWord == 1;
        part.parity = gDevice.ParityMode;
        return sim::makeGenericPart(name, part);
    }

    std::string fixed_;
    sim::PartFaults faults_;
    ActiveClock clock_;
    sim::ProgrammerBoard board_;
    std::string store_;
    std::string current_;
    bool inserted_ = false;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string parportPath(int n) {
    return "/dev/parport" + std::to_string(n);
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
    if (v == nullptr || trimmed(v).empty()) return std::nullopt;
    return std::string(v);
}

// Why an LPT number got no backend, for the message that its port is bad.
std::string unservedCause(int i, const std::optional<std::string>& value) {
    const std::string name = "TOLMAK_LPT" + std::to_string(i + 1);
    if (value) {
        const auto choice = parsePortChoice(*value);
        if (choice && choice->kind == PortChoice::Kind::Simulated)
            return "unknown simulated part " + choice->device;
        return name + "=" + trimmed(*value) + " names no port";
    }
    return "no " + parportPath(i) + ", and " + name + " is not set";
}

}  // namespace

std::optional<PortChoice> parsePortChoice(const std::string& raw) {
    std::string value = trimmed(raw);
    PortChoice choice;
    // The simulator's options follow the first comma: "sim,slow", "sim:PIC16F84,weak=10",
    // "sim,virtual,flip=3". "virtual" is the port's own; the others are the simulator's faults.
    if (value.rfind("sim", 0) == 0 && value.find(',') != std::string::npos) {
        const auto comma = value.find(',');
        std::stringstream options(value.substr(comma + 1));
        value = trimmed(value.substr(0, comma));
        for (std::string option; std::getline(options, option, ',');) {
            if (option == kVirtualClockOption) {
                choice.virtualClock = true;
            } else if (!option.empty()) {
                choice.simOptions += (choice.simOptions.empty() ? "" : ",") + option;
            }
        }
        sim::PartFaults faults;
        std::string error;
        if (!sim::parsePartFaults(choice.simOptions, faults, error)) return {};
    }
    if (value == "sim") {
        choice.kind = PortChoice::Kind::Simulated;
        return choice;
    }
    if (value.rfind("sim:", 0) == 0 && value.size() > 4) {
        choice.kind = PortChoice::Kind::Simulated;
        choice.device = trimmed(value.substr(4));
        return choice;
    }
    if (value.rfind("/dev/parport", 0) == 0 && value.size() > 12 &&
        value.find_first_not_of("0123456789", 12) == std::string::npos) {
        choice.kind = PortChoice::Kind::Ppdev;
        choice.device = value;
        return choice;
    }
    if (value.rfind("io:", 0) == 0 && value.size() > 3 && value.size() <= 7) {
        const std::string digits = value.substr(3);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
        const unsigned long address = std::stoul(digits, nullptr, 16);
        if (address == 0 || address > 0xFFFD) return {};
        choice.kind = PortChoice::Kind::DirectIo;
        choice.address = static_cast<std::uint16_t>(address);
        return choice;
    }
    return {};
}

std::array<PortChoice, 3> choosePorts(const std::array<std::optional<std::string>, 3>& variables,
                                      const std::function<bool(int)>& parportExists,
                                      bool anyParport, std::vector<std::string>& problems) {
    std::array<PortChoice, 3> chosen{};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "TOLMAK_LPT" + std::to_string(i + 1);
        if (variables[i]) {
            auto choice = parsePortChoice(*variables[i]);
            if (!choice) {
                problems.push_back(name + ": \"" + *variables[i] + "\" names no port");
            } else if (choice->kind == PortChoice::Kind::Simulated && !choice->device.empty() &&
                       knownPartName(choice->device).empty()) {
                problems.push_back(name + ": unknown simulated part " + choice->device);
            } else {
                if (choice->kind == PortChoice::Kind::Simulated && !choice->device.empty())
                    choice->device = knownPartName(choice->device);
                chosen[i] = *choice;
            }
        } else if (parportExists(i)) {
            chosen[i] = {PortChoice::Kind::Ppdev, parportPath(i), 0, {}};
        } else if (i == 0 && !anyParport) {
            chosen[i].kind = PortChoice::Kind::Simulated;
        }
    }
    return chosen;
}

void setUpPrinterPorts() {
    std::array<std::optional<std::string>, 3> variables;
    for (int i = 0; i < 3; ++i) variables[i] = variable("TOLMAK_LPT" + std::to_string(i + 1));
    if (gSimReportFd < 0) {
        if (const auto path = variable("TOLMAK_SIM_TRACE"))
            gSimReportFd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    bool anyParport = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        if (entry.path().filename().string().rfind("parport", 0) == 0) anyParport = true;
    }
    gProblems.clear();
    std::string traceProblem;
    const std::shared_ptr<LineTrace> trace = lineTraceFromEnvironment(traceProblem);
    if (!traceProblem.empty()) gProblems.push_back(traceProblem);
    gChosen = choosePorts(
        variables, [](int n) { return std::filesystem::exists(parportPath(n)); }, anyParport,
        gProblems);
    for (int i = 0; i < kPrinterPortCount; ++i) {
        const PortChoice& c = gChosen[i];
        const std::string lpt = "LPT" + std::to_string(i + 1);
        std::unique_ptr<PrinterPort> port;
        std::string error;
        switch (c.kind) {
            case PortChoice::Kind::None:
                error = unservedCause(i, variables[i]);
                break;
            case PortChoice::Kind::Simulated: {
                // The options were checked when the value was taken.
                sim::PartFaults faults;
                std::string ignored;
                sim::parsePartFaults(c.simOptions, faults, ignored);
                port = std::make_unique<SimulatedProgrammerPort>(c.device, faults, gSimReportFd);
            } break;
            case PortChoice::Kind::Ppdev:
                port = openPpdevPort(c.device, error);
                break;
            case PortChoice::Kind::DirectIo:
                port = openDirectIoPort(c.address, error);
                break;
        }
        if (!error.empty() && c.kind != PortChoice::Kind::None) {
            gProblems.push_back(lpt + ": " + error);
            gChosen[i] = {};
        }
        if (port && trace) port = std::make_unique<TracingPort>(i + 1, std::move(port), trace);
        attachPrinterPort(i + 1, std::move(port));
        setPrinterPortProblem(i + 1, error);
    }
    // The program's clock once a simulated port runs on the virtual clock; set up once, as it
    // must outlive every use of the ports.
    const bool anyVirtual = std::any_of(gChosen.begin(), gChosen.end(),
                                        [](const PortChoice& c) { return c.virtualClock; });
    if (anyVirtual) {
        static ProgramClock programClock;
        setActiveClock(&programClock);
    }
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
    PrinterPort* port = innermostPort(printerPortAt(gHardware.LptPort));
    if (const auto* simulated = dynamic_cast<const SimulatedProgrammerPort*>(port))
        return simulated->board().lines();
    if (const auto* board = dynamic_cast<const sim::ProgrammerBoard*>(port)) return board->lines();
    return std::nullopt;
}

const std::vector<std::string>& printerPortProblems() {
    return gProblems;
}

}  // namespace tolmak

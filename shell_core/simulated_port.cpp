#include "shell_core/simulated_port.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "catalogue/device_descriptor.h"
#include "link/line_driver.h"
#include "platform/clock.h"
#include "shell_core/sim_store.h"
#include "sim/part_faults.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {

namespace {

// The board keeps time on whatever clock is active when it is used.
class ActiveClock : public Clock {
  public:
    std::uint64_t nowNanoseconds() override { return activeClock().nowNanoseconds(); }
};

class SimulatedProgrammerPort : public PrinterPort {
  public:
    SimulatedProgrammerPort(std::string fixedPart, sim::PartFaults faults, int reportFd)
        : fixed_(std::move(fixedPart)),
          faults_(std::move(faults)),
          board_(clock_),
          store_(simStorePath()) {
        board_.setStuckDataLine(faults_.stuck);
        board_.setEdgeDelay(faults_.edgeDelayNs);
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
        // A part named for the port must be one the simulator knows.
        if (!fixed_.empty()) return nullptr;
        return genericSimulatedPart(gDevice);
    }

    std::string fixed_;
    sim::PartFaults faults_;
    ActiveClock clock_;
    sim::ProgrammerBoard board_;
    std::string store_;
    std::string current_;
    bool inserted_ = false;
};

// The simulator's kind of part for what a family row says it is.
std::optional<sim::PartKind> simulatedKind(SimulatedKind kind) {
    switch (kind) {
        case SimulatedKind::None:
            return std::nullopt;
        case SimulatedKind::Eeprom14:
            return sim::PartKind::Eeprom14;
        case SimulatedKind::Eprom14:
            return sim::PartKind::Eprom14;
        case SimulatedKind::Eprom12:
            return sim::PartKind::Eprom12;
        case SimulatedKind::Flash14:
            return sim::PartKind::Flash14;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<sim::SimulatedPic> genericSimulatedPart(const DeviceDescriptor& device) {
    const FamilyTraits& family = familyTraits(device.Family);
    const auto kind = simulatedKind(family.simulated);
    if (!kind || device.ProgramSize <= 0) return nullptr;
    sim::GenericPart part;
    part.kind = *kind;
    part.programWords = static_cast<std::uint32_t>(device.ProgramSize);
    part.dataBytes = static_cast<std::uint32_t>(std::max<int>(0, device.DataSize));
    part.vppLine = programmingVppLine(device.Name, device.VppLineSelect);
    part.calibrationWord = device.CalibrationWord == 1;
    part.parity = device.ParityMode;
    if (part.kind == sim::PartKind::Flash14) {
        part.flashFamily = family.simulatedFlashFamily;
        // A device without an ID of its own answers as an erased location does.
        if (device.DeviceId != 0) part.deviceId = device.DeviceId;
    }
    return sim::makeGenericPart(device.Name, part);
}

std::unique_ptr<PrinterPort> makeSimulatedProgrammerPort(const std::string& fixedPart,
                                                         const std::string& simOptions,
                                                         int reportFd) {
    sim::PartFaults faults;
    std::string ignored;
    sim::parsePartFaults(simOptions, faults, ignored);
    return std::make_unique<SimulatedProgrammerPort>(fixedPart, faults, reportFd);
}

std::optional<sim::BoardLines> simulatedPortLines(PrinterPort* port) {
    if (const auto* simulated = dynamic_cast<const SimulatedProgrammerPort*>(port))
        return simulated->board().lines();
    if (const auto* board = dynamic_cast<const sim::ProgrammerBoard*>(port)) return board->lines();
    return std::nullopt;
}

}  // namespace tolmak

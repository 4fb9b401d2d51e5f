#include "sim/programmer_board.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tolmak::sim {

namespace {

// Unconnected status inputs float high; BUSY (bit 7) reads inverted by the port itself.
constexpr std::uint8_t kIdleStatus = 0x7F;

bool level(std::uint8_t value, int bit, bool activeLow) {
    const bool set = (value >> bit) & 1;
    return activeLow ? !set : set;
}

}  // namespace

ProgrammerBoard::ProgrammerBoard(Clock& clock, BoardWiring wiring)
    : clock_(clock), wiring_(wiring), lines_(decode(0)), seen_(lines_) {}

BoardLines ProgrammerBoard::decode(std::uint8_t value) const {
    BoardLines l;
    l.vdd = level(value, wiring_.vddBit, wiring_.vddActiveLow);
    l.vpp = level(value, wiring_.vppBit, wiring_.vppActiveLow);
    l.vpp2 = level(value, wiring_.vpp2Bit, wiring_.vpp2ActiveLow);
    l.clk = level(value, wiring_.clkBit, wiring_.clkActiveLow);
    l.dataOut = level(value, wiring_.dataOutBit, wiring_.dataOutActiveLow);
    l.pgm = pgm_;
    return l;
}

void ProgrammerBoard::setPgm(bool high) {
    if (high == pgm_) return;
    pgm_ = high;
    writeData(lastData_);
}

bool ProgrammerBoard::dataLine(bool partPullsLow) const {
    if (stuck_ == StuckLine::Low) return false;
    if (stuck_ == StuckLine::High) return true;
    return seen_.vdd && seen_.dataOut && !partPullsLow;
}

PinLevels ProgrammerBoard::pinsFor(std::uint64_t ns, const BoardLines& lines) const {
    PinLevels pins;
    pins.vdd = lines.vdd;
    pins.mclr = part_ && part_->vppLine() == 2 ? lines.vpp2 : lines.vpp;
    pins.lowVoltage = lines.pgm;
    pins.clk = lines.clk;
    pins.data = dataLine(part_ && part_->drivesLow(ns));
    return pins;
}

void ProgrammerBoard::deliverUntil(std::uint64_t ns) {
    while (!pending_.empty() && pending_.front().ns <= ns) {
        const Pending next = pending_.front();
        pending_.pop_front();
        seen_ = next.lines;
        if (part_) part_->pinsChanged(next.ns, pinsFor(next.ns, seen_));
    }
}

void ProgrammerBoard::writeDataFromSignal(std::uint8_t value) {
    const ReportedLines atSignal = reported();
    lastData_ = value;
    lines_ = decode(value);
    // Nothing is freed here (a signal handler calls this): a slow board's writes on their way
    // stay queued.
    if (edgeDelayNs_ == 0) seen_ = lines_;
    if (report_.enabled()) {
        const ReportedLines now = reported();
        report_.write(now, &atSignal);
    }
}

ReportedLines ProgrammerBoard::reported() const {
    return {lastData_, lines_.vdd, lines_.vpp, lines_.vpp2, lines_.clk, lines_.dataOut};
}

void ProgrammerBoard::reportLines() {
    deliverUntil(clock_.nowNanoseconds());
    report_.takeBroken(part_.get());
    report_.write(reported());
}

void ProgrammerBoard::followReport(const BoardLines& before) {
    if (!report_.enabled()) return;
    report_.takeBroken(part_.get());
    if (before.vdd != lines_.vdd || before.vpp != lines_.vpp || before.vpp2 != lines_.vpp2)
        report_.write(reported());
}

void ProgrammerBoard::writeData(std::uint8_t value) {
    const std::uint64_t ns = clock_.nowNanoseconds();
    const BoardLines before = lines_;
    lastData_ = value;
    lines_ = decode(value);
    deliverUntil(ns);
    if (edgeDelayNs_ == 0) {
        seen_ = lines_;
        if (part_) part_->pinsChanged(ns, pinsFor(ns, seen_));
    } else {
        pending_.push_back({ns + edgeDelayNs_, lines_});
    }
    if (traceKept_)
        trace_.push_back({ns, LineEvent::Kind::Data, value, lines_, pinsFor(ns, seen_).data});
    followReport(before);
}

std::uint8_t ProgrammerBoard::readStatus() {
    const std::uint64_t ns = clock_.nowNanoseconds();
    deliverUntil(ns);
    const bool line = dataLine(part_ && part_->sampleDrivesLow(ns));
    const bool bit = wiring_.statusInverted ? !line : line;
    const auto mask = static_cast<std::uint8_t>(1u << wiring_.statusBit);
    const auto status =
        static_cast<std::uint8_t>(bit ? (kIdleStatus | mask) : (kIdleStatus & ~mask));
    if (traceKept_) trace_.push_back({ns, LineEvent::Kind::Status, status, lines_, line});
    followReport(lines_);
    return status;
}

void ProgrammerBoard::writeControl(std::uint8_t value) {
    if (!traceKept_) return;

    trace_.push_back({clock_.nowNanoseconds(), LineEvent::Kind::Control, value, lines_, false});
}

void ProgrammerBoard::setTraceKept(bool kept) {
    traceKept_ = kept;
    if (!kept) std::vector<LineEvent>().swap(trace_);
}

void ProgrammerBoard::setSupplyTiming(const SupplyTiming& timing) {
    supply_ = timing;
    if (part_) part_->setSupplyTiming(supply_);
}

std::unique_ptr<SimulatedPic> ProgrammerBoard::insert(std::unique_ptr<SimulatedPic> part) {
    // A part put into the socket sees the lines as they stand.
    pending_.clear();
    seen_ = lines_;
    report_.takeBroken(part_.get());
    std::swap(part, part_);
    if (part_) part_->setSupplyTiming(supply_);
    if (part_) part_->pinsChanged(clock_.nowNanoseconds(), pinsFor(clock_.nowNanoseconds(), seen_));
    report_.partChanged();
    followReport(lines_);
    return part;
}

std::vector<int> clockedBits(const std::vector<LineEvent>& trace, std::size_t from) {
    std::vector<int> bits;
    bool clk = false, known = false;
    // The clock level as the stretch begins: from the last data write before it.
    for (std::size_t i = std::min(from, trace.size()); i-- > 0;) {
        if (trace[i].kind == LineEvent::Kind::Data) {
            clk = trace[i].lines.clk;
            known = true;
            break;
        }
    }
    for (std::size_t i = from; i < trace.size(); ++i) {
        const LineEvent& e = trace[i];
        if (e.kind != LineEvent::Kind::Data) continue;
        if (known && clk && !e.lines.clk) bits.push_back(e.lines.dataOut ? 1 : 0);
        clk = e.lines.clk;
        known = true;
    }
    return bits;
}

}  // namespace tolmak::sim

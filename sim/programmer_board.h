#pragma once
// The simulated programmer: a board on the printer port with its own fixed wiring, and a socket
// that holds one simulated PIC or nothing. Data-register bits become the levels of Vdd, the two
// programming-voltage lines, clock and data-out; the data line is open-collector, pulled up from
// the switched Vdd (so it is low while the supply is off), low when the programmer or the part
// pulls it low; one status bit reports it, inverted or not as the board is wired.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/printer_port.h"
#include "sim/line_report.h"
#include "sim/simulated_pic.h"

namespace tolmak::sim {

// Which data-register bit drives each line and whether the line is active low, and which status
// bit carries the data line. The defaults are the wiring of the default hardware profile.
struct BoardWiring {
    int clkBit = 1;
    bool clkActiveLow = true;
    int dataOutBit = 0;
    bool dataOutActiveLow = true;
    int vddBit = 2;
    bool vddActiveLow = false;
    int vppBit = 3;
    bool vppActiveLow = false;
    int vpp2Bit = 4;
    bool vpp2ActiveLow = false;
    int statusBit = 6;
    bool statusInverted = true;  // the status bit reads the inverse of the data line
};

struct BoardLines {
    bool vdd = false;
    bool vpp = false;
    bool vpp2 = false;
    bool clk = false;
    bool dataOut = false;
    // The PGM line: while it is high the board's programming-voltage switch takes MCLR to Vdd
    // instead of the 13 V supply (the low-voltage entry).
    bool pgm = false;
};

struct LineEvent {
    enum class Kind { Data, Status, Control };
    std::uint64_t ns = 0;
    Kind kind = Kind::Data;
    std::uint8_t value = 0;
    BoardLines lines;
    bool dataLine = false;  // the level of the data line at that moment
};

enum class StuckLine { None, Low, High };

// The board's supply is switched by a transistor into the socket's decoupling capacitor and
// settles within about a millisecond; the programming voltage, switched off a 13 V supply through
// a pull-up into the line's capacitance, needs some 100 us to reach VIHH. Both are well inside the
// waits a programmer makes (2.7 ms and 6.5 ms) and far from zero, so a programmer that raises the
// programming voltage with the supply, or clocks at once after it, is caught.
inline constexpr SupplyTiming kBoardSupplyTiming{1'000'000, 100'000};

class ProgrammerBoard : public PrinterPort {
  public:
    explicit ProgrammerBoard(Clock& clock, BoardWiring wiring = {});

    void writeData(std::uint8_t value) override;
    std::uint8_t readStatus() override;
    void writeControl(std::uint8_t value) override;
    // Sets the lines without telling the part or the trace, and reports them.
    void writeDataFromSignal(std::uint8_t value) override;
    // Sets the PGM line, which no data-register bit drives (a GPIO programmer's own line).
    void setPgm(bool high);

    // Where the report goes (sim/line_report.h): an open file descriptor, -1 for nowhere. The
    // report is written whenever the supply or a programming voltage is switched, and by
    // reportLines.
    void setLineReport(int fd) { report_.setFile(fd); }
    // Writes the report: the last data byte and the line levels, then the rules the part broke.
    void reportLines();

    // Puts a part into the socket (nullptr empties it); the previous part comes back.
    std::unique_ptr<SimulatedPic> insert(std::unique_ptr<SimulatedPic> part);
    SimulatedPic* part() const { return part_.get(); }
    // How long the supply and the programming voltage take to rise (parts inserted later too).
    void setSupplyTiming(const SupplyTiming& timing);
    const SupplyTiming& supplyTiming() const { return supply_; }
    // A fault on the data line: held low or high whatever drives it.
    void setStuckDataLine(StuckLine stuck) { stuck_ = stuck; }
    // A slow board (transistors, opto-couplers, a long cable): every line the programmer writes
    // reaches the part that many nanoseconds late, and the data line the status input reads is
    // the one the part drives from what it has seen so far. A sample taken sooner than that after
    // a clock edge reads what the part drove before the edge. 0 (the default) for none.
    void setEdgeDelay(std::uint64_t ns) { edgeDelayNs_ = ns; }
    std::uint64_t edgeDelay() const { return edgeDelayNs_; }

    BoardLines lines() const { return lines_; }
    // Every port access is kept in the trace, for the tests to read; a long run of the program
    // itself (about 30 bytes an access, some 100 MB for one Program of a 4K-word part) keeps it
    // only when asked.
    const std::vector<LineEvent>& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }
    void setTraceKept(bool kept);

  private:
    BoardLines decode(std::uint8_t value) const;
    PinLevels pinsFor(std::uint64_t ns, const BoardLines& lines) const;
    // Gives the part the lines written up to `ns` (at the times they reach it on a slow board).
    void deliverUntil(std::uint64_t ns);
    bool dataLine(bool partPullsLow) const;
    ReportedLines reported() const;
    // Takes the part's new broken rules, and writes the report when the supply or a programming
    // voltage changed.
    void followReport(const BoardLines& before);

    Clock& clock_;
    BoardWiring wiring_;
    // Before the lines: the constructor decodes them, and the decoding reads it.
    bool pgm_ = false;
    BoardLines lines_;
    // On a slow board: the lines as the part sees them, and the writes still on their way.
    BoardLines seen_;
    struct Pending {
        std::uint64_t ns;
        BoardLines lines;
    };
    std::deque<Pending> pending_;
    std::uint64_t edgeDelayNs_ = 0;
    StuckLine stuck_ = StuckLine::None;
    SupplyTiming supply_ = kBoardSupplyTiming;
    std::uint8_t lastData_ = 0;
    LineReport report_;
    std::unique_ptr<SimulatedPic> part_;
    std::vector<LineEvent> trace_;
    bool traceKept_ = true;
};

// Data-out as the programmer set it at each falling clock edge in a stretch of a board trace (one
// entry per clock pulse).
std::vector<int> clockedBits(const std::vector<LineEvent>& trace, std::size_t from = 0);

}  // namespace tolmak::sim

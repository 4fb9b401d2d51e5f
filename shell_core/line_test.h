#pragma once
// The guided line test: the programmer's output lines switched on and off one at a time, with the
// DB-25 pin that carries each under the current wiring and what a meter should read there and at
// the socket, and the data-in line shown as it stands. The steps and their texts are pure
// functions of the hardware profile; a session drives the port and leaves the lines idle however
// it ends. The full-screen dialog and batch --test-lines are two front ends on the same steps.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "link/hardware_profile.h"
namespace tolmak {
namespace sim {
struct BoardLines;
}  // namespace sim

enum class TestedLine { None, Vdd, Vpp, Vpp1, Clock, OutData, DataIn };

// One stop of the test: a line on or off, the start with every line off, or the data-in check.
struct LineTestStop {
    TestedLine line = TestedLine::None;
    bool on = false;
    bool operator==(const LineTestStop&) const = default;
};

// The stops in order: all off; Vdd, Vpp, Vpp1, Clock and OutData each on and then off; data in.
const std::vector<LineTestStop>& lineTestStops();
// The stop of the same line with the other state (the stop itself where there is none).
std::size_t lineTestPartner(std::size_t stop);

// The line's name as the hardware setup dialog heads its column.
std::string lineName(TestedLine line);
// Whether Vdd stays on through the stop: the clock and data buffers of most programmers, and the
// data line's pull-up, hang on the target's supply.
bool vddHeld(TestedLine line);

// The data-register byte of a stop: every other line off, Vdd on where it is held.
std::uint8_t lineTestState(const HardwareProfile& wiring, const LineTestStop& stop);

// The DB-25 pin of an output line (2 to 9 for D0 to D7) and whether its port bit is inverted
// (Neg); pin 0 when the wiring drives it from no bit.
struct LinePin {
    int pin = 0;
    int bit = -1;
    bool inverted = false;
};
LinePin outputPin(const HardwareProfile& wiring, TestedLine line);
// The DB-25 pin of the data-in status bit: ERROR 15, SELECT 13, PAPER END 12, ACK 10, BUSY 11.
LinePin dataInPin(const HardwareProfile& wiring);
// "pin 4 (D2)", "pin 10 (ACK)", or "no pin" for a line the wiring leaves out.
std::string pinText(const LinePin& pin, bool status);

// The texts of a stop: its title and then a few short lines of what to measure.
std::vector<std::string> lineTestTexts(const HardwareProfile& wiring, const LineTestStop& stop);
// The data-in line as a status byte shows it: "Data In, pin 10 (ACK): pin high, line 0".
std::string dataInText(const HardwareProfile& wiring, std::uint8_t status);
// What the simulated board sees: "Simulated board: Vdd 1  Vpp 0  Vpp1 0  Clock 0  OutData 1".
std::string boardText(const sim::BoardLines& lines);
// The board text of the simulated programmer on the profile's port; "" when the port is real.
std::string simulatedBoardText();

// The port of the hardware profile, taken for the test: the line states composed, the port
// looked up (the user has been told when there is none); the lines idle again when it ends.
class LineTestSession {
  public:
    LineTestSession();
    ~LineTestSession();
    LineTestSession(const LineTestSession&) = delete;
    LineTestSession& operator=(const LineTestSession&) = delete;

    bool ready() const { return ready_; }
    std::size_t stop() const { return stop_; }
    const LineTestStop& current() const { return lineTestStops()[stop_]; }
    bool atLastStop() const { return stop_ + 1 == lineTestStops().size(); }
    // To the next stop (false after the last), or to the same line's other state.
    bool next();
    void toggle();
    std::uint8_t readStatus();
    std::vector<std::string> texts() const;

  private:
    void apply();
    bool ready_ = false;
    std::size_t stop_ = 0;
};

}  // namespace tolmak

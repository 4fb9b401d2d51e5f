#include "shell_core/line_test.h"

#include <array>
#include <bit>

#include "link/line_driver.h"
#include "platform/port_io.h"
#include "shell_core/printer_ports.h"
#include "sim/programmer_board.h"

namespace tolmak {

namespace {

constexpr int kFirstDataPin = 2;  // D0 on pin 2 up to D7 on pin 9
constexpr int kBusyBit = 7;       // the port inverts BUSY: its status bit reads the pin's inverse
// Status bits 3 to 7 and their pins and names.
constexpr std::array<int, 5> kStatusPins{15, 13, 12, 10, 11};
constexpr std::array<const char*, 5> kStatusNames{"ERROR", "SELECT", "PAPER END", "ACK", "BUSY"};
constexpr int kFirstStatusBit = 3;

// The bit a value drives: its highest set bit in the port byte, or -1.
int bitOf(int value) {
    const unsigned bits = static_cast<unsigned>(value) & 0xFFu;
    return bits == 0 ? -1 : std::bit_width(bits) - 1;
}

struct LineValues {
    int on = 0, off = 0;
};

LineValues valuesOf(const HardwareProfile& w, TestedLine line) {
    switch (line) {
        case TestedLine::Vdd:
            return {w.VddOn, w.VddOff};
        case TestedLine::Vpp:
            return {w.VppOn, w.VppOff};
        case TestedLine::Vpp1:
            return {w.VppOn2, w.VppOff2};
        case TestedLine::Clock:
            return {w.ClkHi, w.ClkLo};
        case TestedLine::OutData:
            return {w.OutHi, w.OutLo};
        default:
            return {};
    }
}

bool vppShared(const HardwareProfile& w) {
    return w.VppOn2 == w.VppOn && w.VppOff2 == w.VppOff;
}

// What a meter reads at the socket for a line that is on.
std::string socketText(TestedLine line, bool on) {
    const char* where = "";
    const char* level = on ? "about 5 V" : "about 0 V";
    switch (line) {
        case TestedLine::Vdd:
            where = "Socket Vdd";
            break;
        case TestedLine::Vpp:
        case TestedLine::Vpp1:
            where = "Socket MCLR/Vpp";
            level = on ? "about 13 V" : "about 0 V";
            break;
        case TestedLine::Clock:
            where = "Socket clock pin";
            break;
        case TestedLine::OutData:
            where = "Socket data pin";
            break;
        default:
            break;
    }
    return std::string(where) + " to socket Vss: " + level;
}

}  // namespace

const std::vector<LineTestStop>& lineTestStops() {
    static const std::vector<LineTestStop> stops = [] {
        std::vector<LineTestStop> s{{TestedLine::None, false}};
        for (TestedLine line : {TestedLine::Vdd, TestedLine::Vpp, TestedLine::Vpp1,
                                TestedLine::Clock, TestedLine::OutData}) {
            s.push_back({line, true});
            s.push_back({line, false});
        }
        s.push_back({TestedLine::DataIn, false});
        return s;
    }();
    return stops;
}

std::size_t lineTestPartner(std::size_t stop) {
    const auto& stops = lineTestStops();
    if (stop >= stops.size()) return stop;
    const LineTestStop& s = stops[stop];
    if (s.line == TestedLine::None || s.line == TestedLine::DataIn) return stop;
    return s.on ? stop + 1 : stop - 1;
}

std::string lineName(TestedLine line) {
    switch (line) {
        case TestedLine::Vdd:
            return "Vdd";
        case TestedLine::Vpp:
            return "Vpp";
        case TestedLine::Vpp1:
            return "Vpp1";
        case TestedLine::Clock:
            return "Clock";
        case TestedLine::OutData:
            return "OutData";
        case TestedLine::DataIn:
            return "Data In";
        case TestedLine::None:
            break;
    }
    return "";
}

bool vddHeld(TestedLine line) {
    return line == TestedLine::Clock || line == TestedLine::OutData || line == TestedLine::DataIn;
}

std::uint8_t lineTestState(const HardwareProfile& w, const LineTestStop& stop) {
    auto value = [&](TestedLine line) {
        const LineValues v = valuesOf(w, line);
        // The data-in check releases the data line: OutData high.
        const bool on = (stop.line == line && stop.on) ||
                        (line == TestedLine::Vdd && vddHeld(stop.line)) ||
                        (line == TestedLine::OutData && stop.line == TestedLine::DataIn);
        return on ? v.on : v.off;
    };
    int sum = value(TestedLine::Vdd) + value(TestedLine::Clock) + value(TestedLine::OutData);
    if (vppShared(w)) {
        // One physical line described twice: counted once, on for either step.
        const bool on = stop.on && (stop.line == TestedLine::Vpp || stop.line == TestedLine::Vpp1);
        sum += on ? w.VppOn : w.VppOff;
    } else {
        sum += value(TestedLine::Vpp) + value(TestedLine::Vpp1);
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

LinePin outputPin(const HardwareProfile& w, TestedLine line) {
    const LineValues v = valuesOf(w, line);
    LinePin pin;
    pin.bit = bitOf(v.on);
    if (pin.bit < 0) {
        pin.bit = bitOf(v.off);
        pin.inverted = pin.bit >= 0;
    }
    if (pin.bit >= 0) pin.pin = kFirstDataPin + pin.bit;
    return pin;
}

LinePin dataInPin(const HardwareProfile& w) {
    LinePin pin;
    const int bit = bitOf(w.DataIn);
    if (bit < kFirstStatusBit) return pin;
    pin.bit = bit;
    pin.pin = kStatusPins[static_cast<std::size_t>(bit - kFirstStatusBit)];
    pin.inverted = w.Dneg == 1;
    return pin;
}

std::string pinText(const LinePin& pin, bool status) {
    if (pin.pin == 0) return "no pin";
    const std::string name = status
                                 ? kStatusNames[static_cast<std::size_t>(pin.bit - kFirstStatusBit)]
                                 : "D" + std::to_string(pin.bit);
    return "pin " + std::to_string(pin.pin) + " (" + name + ")";
}

std::vector<std::string> lineTestTexts(const HardwareProfile& w, const LineTestStop& stop) {
    const LinePin in = dataInPin(w);
    switch (stop.line) {
        case TestedLine::None:
            return {"All lines off", "Take the part out of the socket.",
                    "Meter between each pin and pin 18-25 (ground).",
                    "Data In comes back on " + pinText(in, true) + "."};
        case TestedLine::DataIn:
            return {"Data In", "Vdd on, OutData high: the data line is released.",
                    "Data In should read 1. Bridge the socket data pin to Vss:",
                    "it should read 0 while bridged."};
        default:
            break;
    }
    const std::string name = lineName(stop.line);
    const LinePin pin = outputPin(w, stop.line);
    std::vector<std::string> texts{name + (stop.on ? " on" : " off")};
    if (pin.pin == 0) {
        texts.push_back(name + " has no port bit: see Settings, Hardware.");
        return texts;
    }
    // An inverted line (Neg) has a transistor stage: the pin is high when the line is off.
    const bool pinHigh = stop.on != pin.inverted;
    std::string pinLine =
        "DB-25 " + pinText(pin, false) + " to ground: about " + (pinHigh ? "5 V" : "0 V");
    if (pin.inverted) pinLine += " (Neg: the stage inverts)";
    texts.push_back(pinLine);
    texts.push_back(socketText(stop.line, stop.on));
    if (stop.line == TestedLine::OutData)
        texts.push_back(std::string("Data In should read ") + (stop.on ? "1" : "0") + ".");
    if (vddHeld(stop.line)) texts.push_back("Vdd stays on through this step.");
    if ((stop.line == TestedLine::Vpp || stop.line == TestedLine::Vpp1) && vppShared(w))
        texts.push_back("Vpp and Vpp1 share one port bit.");
    return texts;
}

std::string dataInText(const HardwareProfile& w, std::uint8_t status) {
    const LinePin pin = dataInPin(w);
    if (pin.pin == 0) return "Data In: no status bit chosen (Settings, Hardware)";
    const bool bit = (status & (1u << pin.bit)) != 0;
    const bool pinHigh = pin.bit == kBusyBit ? !bit : bit;
    const bool line = bit != (w.Dneg == 1);
    return "Data In, " + pinText(pin, true) + ": pin " + (pinHigh ? "high" : "low") + ", line " +
           (line ? "1" : "0");
}

std::string boardText(const sim::BoardLines& l) {
    auto level = [](bool on) { return on ? "1" : "0"; };
    return std::string("Simulated board: Vdd ") + level(l.vdd) + "  Vpp " + level(l.vpp) +
           "  Vpp1 " + level(l.vpp2) + "  Clock " + level(l.clk) + "  OutData " + level(l.dataOut);
}

std::string simulatedBoardText() {
    const auto board = simulatedBoardLines();
    return board ? boardText(*board) : "";
}

LineTestSession::LineTestSession() {
    ComposeLineStates();
    gHardware.PortBase = LookUpPort(gHardware.LptPort);
    publishIdleForSignals();
    ready_ = gHardware.PortBase != 0;
    if (!ready_) {
        const BoxText box = badPortBox(gHardware.LptPort);
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
    }
    if (ready_) apply();
}

LineTestSession::~LineTestSession() {
    writeIdleLines();
}

bool LineTestSession::next() {
    if (atLastStop()) return false;
    ++stop_;
    apply();
    return true;
}

void LineTestSession::toggle() {
    stop_ = lineTestPartner(stop_);
    apply();
}

std::uint8_t LineTestSession::readStatus() {
    return ready_ ? inPort(gHardware.PortBase + kStatusRegisterOffset) : 0;
}

std::vector<std::string> LineTestSession::texts() const {
    return lineTestTexts(gHardware, current());
}

void LineTestSession::apply() {
    writeLines(lineTestState(gHardware, current()));
}

}  // namespace tolmak

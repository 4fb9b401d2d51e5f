#include "shell_core/gpio_programmer_port.h"

#include <vector>

#include "link/hardware_profile.h"
#include "shell_core/hardware_wiring.h"

namespace tolmak {

namespace {

// The wiring's output lines in the order of WiringMarks (OutData, Clock, Vdd, Vpp, Vpp1).
constexpr std::array<GpioLine, kOutputLines> kWiredLines{
    GpioLine::PgdOut, GpioLine::Pgc, GpioLine::Vdd, GpioLine::Vpp, GpioLine::Vpp1};
// The lines the port drives, in the order they are requested.
constexpr std::array<GpioLine, 6> kOutputs{GpioLine::Vdd, GpioLine::Vpp,    GpioLine::Vpp1,
                                           GpioLine::Pgc, GpioLine::PgdOut, GpioLine::Pgm};

class GpioProgrammerPort : public PrinterPort {
  public:
    GpioProgrammerPort(std::unique_ptr<GpioLines> lines, std::vector<GpioLine> driven)
        : lines_(std::move(lines)), driven_(std::move(driven)) {}

    // The lines one byte moves together on a printer port move here one after the other, in
    // the order a part needs: the supply on first and off last, the programming voltages off
    // before anything else and on after it, data set before a rising clock and after a falling
    // one, so that no moment between two of them breaks a rule that the byte keeps.
    void writeData(std::uint8_t value) override {
        const auto levels = gpioLevelsFor(value, gHardware);
        const auto now = [&](GpioLine line) { return levels[static_cast<int>(line)]; };
        const auto set = [&](GpioLine line) { setLine(line, now(line)); };
        const auto setIf = [&](GpioLine line, bool active) {
            if (now(line) == active) setLine(line, active);
        };
        setIf(GpioLine::Vdd, true);
        for (const GpioLine line : {GpioLine::Vpp, GpioLine::Vpp1, GpioLine::Pgm})
            setIf(line, false);
        setIf(GpioLine::Pgc, false);
        set(GpioLine::PgdOut);
        setIf(GpioLine::Pgc, true);
        for (const GpioLine line : {GpioLine::Pgm, GpioLine::Vpp1, GpioLine::Vpp})
            setIf(line, true);
        setIf(GpioLine::Vdd, false);
    }
    std::uint8_t readStatus() override { return gpioStatusFor(lines_->get(), gHardware); }
    // A GPIO programmer has no control lines.
    void writeControl(std::uint8_t) override {}
    // The way out of a signal leaves every line inactive, whatever the byte.
    void writeDataFromSignal(std::uint8_t) override { lines_->idleFromSignal(); }

  private:
    void setLine(GpioLine line, bool active) {
        for (std::size_t i = 0; i < driven_.size(); ++i)
            if (driven_[i] == line) lines_->set(i, active);
    }

    std::unique_ptr<GpioLines> lines_;
    std::vector<GpioLine> driven_;
};

}  // namespace

std::array<bool, kGpioLineCount> gpioLevelsFor(std::uint8_t data, const HardwareProfile& profile) {
    const WiringMarks marks = decodeWiring(profile);
    std::array<bool, kGpioLineCount> levels{};
    for (int i = 0; i < kOutputLines; ++i) {
        if (marks.bit[i] == kNoBit) continue;
        const bool set = ((data >> marks.bit[i]) & 1) != 0;
        levels[static_cast<int>(kWiredLines[i])] = set != marks.neg[i];
    }
    if (gLowVoltage)
        levels[static_cast<int>(GpioLine::Pgm)] =
            levels[static_cast<int>(GpioLine::Vpp)] || levels[static_cast<int>(GpioLine::Vpp1)];
    return levels;
}

std::uint8_t gpioStatusFor(bool dataLine, const HardwareProfile& profile) {
    const bool bit = dataLine != (profile.Dneg == 1);
    return bit ? static_cast<std::uint8_t>(profile.DataIn & 0xFF) : 0;
}

std::unique_ptr<PrinterPort> openGpioProgrammerPort(const std::string& chipPath,
                                                    const GpioPinMap& map, std::string& error) {
    std::vector<GpioLineSpec> specs;
    std::vector<GpioLine> driven;
    int inputIsOutput = -1;
    for (const GpioLine line : kOutputs) {
        const GpioPin& pin = map[line];
        if (pin.offset == kNoGpioOffset) continue;
        const bool readBack = line == GpioLine::PgdOut && map.dataReadOnDataOut();
        if (readBack) inputIsOutput = static_cast<int>(specs.size());
        specs.push_back({static_cast<unsigned>(pin.offset), pin.activeLow, readBack});
        driven.push_back(line);
    }
    const GpioPin& in = map[GpioLine::PgdIn];
    const GpioLineSpec input{static_cast<unsigned>(in.offset), in.activeLow, false};
    auto lines = openGpioLines(chipPath, specs, input, inputIsOutput, error);
    if (!lines) return nullptr;
    return std::make_unique<GpioProgrammerPort>(std::move(lines), std::move(driven));
}

}  // namespace tolmak

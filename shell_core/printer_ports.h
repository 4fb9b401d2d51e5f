#pragma once
// Which backend serves each of LPT1 to LPT3, chosen without the settings file: the environment
// variables TOLMAK_LPT1 to TOLMAK_LPT3 ("sim", "sim:<device name>", either with options after a
// comma such as "sim,virtual", "/dev/parportN", "io:<hex address>", "gpio:/dev/gpiochipN" with the
// settings' pin map); without one, ppdev on
// /dev/parport(N-1) where that node exists, and the simulated programmer on LPT1 when the machine
// has no parallel port at all.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell_core/port_options.h"

namespace tolmak {
namespace sim {
struct BoardLines;
}  // namespace sim

// A variable's value is read by parsePortChoice (shell_core/port_options.h).

// The choice for LPT1 to LPT3 from the variables' values (nothing where a variable is unset) and
// the parport nodes that exist (by number N of /dev/parportN). Problems are appended as texts.
std::array<PortChoice, 3> choosePorts(const std::array<std::optional<std::string>, 3>& variables,
                                      const std::function<bool(int)>& parportExists,
                                      bool anyParport, std::vector<std::string>& problems);

// Reads the variables, builds the backends into the BIOS printer-port table and makes every way
// out of the program idle the lines and release the ports. Called at start-up before InitPort.
// With TOLMAK_TRACE set every backend is wrapped in the line trace (link/line_trace.h).
void setUpPrinterPorts();

// Whether LPT n will run on the virtual clock: as `given` names it (a value for its TOLMAK_LPTn,
// as the batch's --port is), or else as its TOLMAK_LPTn variable does.
bool portRunsOnVirtualClock(int lpt, const std::string& given = "");
// The bit delay's pass count measured on the clock that LPT n will run on: on the virtual clock
// the measurement spins nothing (the clock counts the loop), and gives the virtual clock's own
// value rather than this processor's.
std::int16_t measureBitDelayFor(int lpt, const std::string& given = "");

// Whether the port the hardware profile names is served by the simulated programmer, and the text
// the main screen shows for it ("" when the programmer is real).
bool programmerIsSimulated();
std::string programmerLabel();
// The lines as the simulated board behind the profile's port sees them; nothing for a real port.
std::optional<sim::BoardLines> simulatedBoardLines();
// Whether LPT n's value names a GPIO chip (whether or not its lines could be had).
bool portIsGpio(int lpt);
// Which backend serves LPT n, as the hardware setup shows it: "LPT1: gpio:/dev/gpiochip0",
// "LPT1: simulated", "LPT1: /dev/parport0", "LPT2: io:278", "LPT3: not served"; " (not open)"
// after a backend that could not be opened.
std::string portBackendText(int lpt);
// Gives LPT n's GPIO lines back and asks for them again as the settings' pin map now says; its
// problem (printerPortProblem) is then the new one, or none. Nothing for a port of another kind.
void reopenGpioPort(int lpt);
// What went wrong while setting up the ports (a node that could not be claimed, a bad value).
const std::vector<std::string>& printerPortProblems();

}  // namespace tolmak

#pragma once
// The simulated programmer of the interactive program: the part in its socket follows the device
// the user selects (a fresh blank part after each change of device, its contents kept between
// commands and in the simulator's store), unless one part was named for the port.
#include <memory>
#include <optional>
#include <string>

#include "platform/printer_port.h"

namespace tolmak {
namespace sim {
struct BoardLines;
class SimulatedPic;
}  // namespace sim
struct DeviceDescriptor;

// The simulated programmer with fixedPart in its socket ("" to follow the selected device), the
// simulator's fault options (already checked) and the file its line report goes to (-1: none).
std::unique_ptr<PrinterPort> makeSimulatedProgrammerPort(const std::string& fixedPart,
                                                         const std::string& simOptions,
                                                         int reportFd);

// A fresh simulated part for a device the simulator does not know by name: one of the device's
// family and geometry (a flash part with its family's factory calibration); nothing for a device
// this programmer cannot program.
std::unique_ptr<sim::SimulatedPic> genericSimulatedPart(const DeviceDescriptor& device);

// The lines as the simulated board behind port sees them; nothing when port is no simulated
// programmer.
std::optional<sim::BoardLines> simulatedPortLines(PrinterPort* port);

}  // namespace tolmak

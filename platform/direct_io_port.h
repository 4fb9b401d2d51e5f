#pragma once
// A printer port reached by direct port I/O at its real address (ioperm; root only, x86 only).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/printer_port.h"

namespace tolmak {

// Gains access to the three registers at the base address; nullptr with the reason in `error`.
std::unique_ptr<PrinterPort> openDirectIoPort(std::uint16_t base, std::string& error);

}  // namespace tolmak

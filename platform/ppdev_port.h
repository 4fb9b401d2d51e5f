#pragma once
// A printer port reached through the Linux parport driver (/dev/parportN): claimed exclusively on
// opening, released when the object goes; no root rights needed.
#include <memory>
#include <string>

#include "platform/printer_port.h"

namespace tolmak {

// Opens and claims the device node; nullptr with the reason in `error` when that fails, e.g.
// "/dev/parport0 is in use by another program" when another program holds the port.
std::unique_ptr<PrinterPort> openPpdevPort(const std::string& path, std::string& error);

}  // namespace tolmak

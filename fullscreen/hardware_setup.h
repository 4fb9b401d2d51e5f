#pragma once

namespace tolmak {

// The hardware setup dialog (Settings > Hardware): the programmer's wiring in a grid of port bits.
void HardwareSetupDialog();

}  // namespace tolmak

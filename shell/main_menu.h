#pragma once
#include <string>

namespace tolmak {

// Binds the page keys, the function keys and the arrow keys to their commands.
void BindKeys();
// Draws the main screen and polls the keyboard until Exit.
void MainLoop();
// The File-menu entries that need EEPROM data ("Open Data", "Save Data", "Edit Data", "Fill Data").
void setDataMenuEntries(bool enabled);
bool dataMenuEntriesEnabled();
// The device name on the top line of the main screen.
void showDeviceOnTopLine(const std::string& name);

}  // namespace tolmak

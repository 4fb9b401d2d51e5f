#include "shell/main_menu.h"

namespace tolmak {

namespace {
bool gDataEntries = true;
}

// LATER: the eight page-key definitions, F1 to F12 and the arrow keys.
void BindKeys() {}

// LATER: the main screen, the menu bar and the dispatch of commands.
void MainLoop() {}

void setDataMenuEntries(bool enabled) {
    gDataEntries = enabled;
    // LATER: redefine the four items of the live File menu.
}

bool dataMenuEntriesEnabled() { return gDataEntries; }

// LATER: row 1, column 60, red on light grey, the name and four blanks cut to 11 characters.
void showDeviceOnTopLine(const std::string&) {}

}  // namespace tolmak

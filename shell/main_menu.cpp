#include "shell/main_menu.h"

#include "tui/menu.h"
#include "tui/screen.h"

namespace tolmak {

namespace {

bool gDataEntries = true;

constexpr int kFileMenu = 1;
// "Open Data", "Save Data", "Edit Data" and "Fill Data" in the File menu.
constexpr int kDataItems[] = {3, 4, 8, 9};
constexpr int kDeviceNameRow = 1;
constexpr int kDeviceNameColumn = 60;
constexpr std::size_t kDeviceNameWidth = 11;

}  // namespace

// LATER: the eight page-key definitions, F1 to F12 and the arrow keys.
void BindKeys() {}

// LATER: the main screen, the menu bar and the dispatch of commands.
void MainLoop() {}

void setDataMenuEntries(bool enabled) {
    gDataEntries = enabled;
    for (int item : kDataItems) MenuSetState(kFileMenu, item, enabled ? 1 : 0);
}

bool dataMenuEntriesEnabled() {
    return gDataEntries;
}

void showDeviceOnTopLine(const std::string& name) {
    printAt(kDeviceNameRow, kDeviceNameColumn, (name + "    ").substr(0, kDeviceNameWidth), kRed,
            kLightGrey);
}

}  // namespace tolmak

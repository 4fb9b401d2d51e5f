#pragma once
// The main screen and its commands. Every command of the screen is one row of one table: where it
// stands in the menus, its access letter, the keys bound to it, its name on the function-key
// panel, its handler and when it is enabled. The menu definition, the key bindings, the
// function-key panel and the greying of entries are all made from that table.
#include <string>
#include <vector>

#include "shell_core/key_events.h"

namespace tolmak {

// When a command's entry is enabled (menus) or shown normally (function-key panel).
enum class EnabledWhen { Always, DeviceHasData, DeviceErasable };
// What the dispatcher does after the handler.
enum class After { Nothing, RedrawViews };

struct CommandKey {
    int scanCode = 0;
    KeyMatch match = KeyMatch::ScanOnly;
    int stateValue = 0;
};

struct MainCommand {
    int menu = 0;  // 0: the command has no menu entry
    int item = 0;  // 0: the menu's title
    std::string text;
    int accessPosition = 1;
    std::vector<CommandKey> keys;
    std::string panelName;  // its name on the function-key panel, or ""
    void (*handler)() = nullptr;
    EnabledWhen enabledWhen = EnabledWhen::Always;
    After after = After::Nothing;
};

// The table of the main screen's commands.
const std::vector<MainCommand>& mainCommands();
// Whether the row's entry is enabled for the current device.
bool commandEnabled(const MainCommand& command);
// Runs the command of a menu choice (nothing for separators and unknown entries).
void dispatchMenuChoice(int menu, int item);
// Runs a row's handler and what follows it.
void runCommand(const MainCommand& command);

// Binds the page keys, the function keys and the keypad arrow keys to their commands.
void BindKeys();
// Defines the menus of the table with their states for the current device.
void defineMainMenus();
// Draws the main screen and polls the keyboard until Exit.
void MainLoop();
// Draws the main screen once (desktop, menu bar, title line, clock, views, panels).
void drawMainScreen();
// The function-key panel in window 11.
void ShowFunctionKeys();
inline constexpr int kFunctionKeyWindow = 11;

// The File-menu entries that need EEPROM data ("Open Data", "Save Data", "Edit Data", "Fill Data").
void setDataMenuEntries(bool enabled);
bool dataMenuEntriesEnabled();
// The device name on the top line, as device selection writes it.
void showDeviceOnTopLine(const std::string& name);

// The commands of the screen that are its own.
void AboutWindow();
void ClearCommand();
void ReloadCommand();
// Exit chosen: the loop ends at its next pass.
void chooseExit();
bool exitChosen();
// The first steps of Exit: lines idle, settings written, clock off, screen cleared. False when
// the settings could not be written (the user has been told in an Error box).
bool leaveMainScreen();
// Exit: leaveMainScreen, then the program ends, with status 1 when the settings were not saved.
[[noreturn]] void Exit();

}  // namespace tolmak

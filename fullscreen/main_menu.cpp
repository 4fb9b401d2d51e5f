#include "fullscreen/main_menu.h"

#include <algorithm>
#include <cstring>

#include "catalogue/device_catalogue.h"
#include "fullscreen/box_window.h"
#include "fullscreen/buffer_views.h"
#include "fullscreen/calibration_settings.h"
#include "fullscreen/config_editor.h"
#include "fullscreen/hardware_setup.h"
#include "fullscreen/id_settings.h"
#include "fullscreen/line_test_dialog.h"
#include "fullscreen/log_settings.h"
#include "fullscreen/other_settings.h"
#include "fullscreen/status_panel.h"
#include "fullscreen/view_state.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "operations/device_id.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "operations/status_lines.h"
#include "platform/exit_hooks.h"
#include "platform/keyboard_bios.h"
#include "platform/terminal_keys.h"
#include "shell_core/build_version.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"
#include "tui/clock.h"
#include "tui/controls.h"
#include "tui/keyboard.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

bool gDataEntries = true;
bool gExitChosen = false;
bool gFunctionKeysShown = false;

constexpr int kTitleRow = 1;
constexpr int kTitleFrameColumn = 23;
constexpr int kTitleFrameInside = 32;
constexpr int kTitleColumn = 25;
constexpr int kDeviceNameColumn = 60;
// The bottom row of the desktop says plainly when the programmer in use is the simulated one.
constexpr int kProgrammerRow = 25;
constexpr int kProgrammerColumn = 3;
constexpr std::size_t kProgrammerWidth = 60;
// The main screen cuts the name to 10 characters; device selection writes it 11 wide.
constexpr std::size_t kMainScreenNameWidth = 10;
constexpr std::size_t kSelectionNameWidth = 11;
constexpr int kClockColumn = 72;
constexpr int kAboutWindow = 7;
constexpr int kLastDataByte = 1023;
constexpr double kReloadInfoSeconds = 1;

// PgUp and PgDn page with the separate key or the keypad key, Num Lock off or on, and with
// nothing else held.
constexpr int kPageStates[] = {kStateExtended, kStateExtended | kStateNumLock, 0, kStateNumLock};

CommandKey fkey(int n) {
    const int scan = n <= 10 ? kScanF1 + n - 1 : (n == 11 ? kScanF11 : kScanF12);
    return {scan, KeyMatch::ScanOnly, 0};
}

std::vector<CommandKey> pageKeys(int pageScan, int arrowScan) {
    std::vector<CommandKey> keys;
    for (int state : kPageStates) keys.push_back({pageScan, KeyMatch::ScanAndState, state});
    keys.push_back({arrowScan, KeyMatch::ScanWithoutMarker, 0});
    return keys;
}

// The keypad arrows page; the separate cursor keys of an enhanced keyboard do not.
std::vector<CommandKey> keypadArrow(int scan) {
    return {{scan, KeyMatch::ScanWithoutMarker, 0}};
}

// The F number of a row's first key, or 0.
int functionKeyNumber(const MainCommand& c) {
    if (c.keys.empty() || c.keys.front().match != KeyMatch::ScanOnly) return 0;
    const int scan = c.keys.front().scanCode;
    if (scan >= kScanF1 && scan <= kScanF10) return scan - kScanF1 + 1;
    if (scan == kScanF11) return 11;
    if (scan == kScanF12) return 12;
    return 0;
}

void openProgramInteractive() {
    OpenProgramFile(0);
}
void openDataInteractive() {
    OpenDataFile(0);
}
void selectDeviceInteractive() {
    SelectDevice(kSelectInteractive);
}
// The part in the socket made current by its device ID; the selection redraws what it changed.
void detectDeviceCommand() {
    DetectDevice();
}
void showProgrammerLabel() {
    std::string label = programmerLabel();
    label.resize(kProgrammerWidth, ' ');
    printAt(kProgrammerRow, kProgrammerColumn, label, kYellow, kBlue);
}

void hardwareSetup() {
    HardwareSetupDialog();
    ComposeLineStates();
}

// The printer port may have changed: the label follows it.
void otherSettings() {
    OtherSettingsDialog();
    showProgrammerLabel();
}

// True when the settings file was written (or SaveOnExit keeps it as it is); otherwise the user
// has been told which file could not be written and why, and the program goes on.
bool saveSettingsTold() {
    const WriteOutcome written = saveSettingsFile();
    if (written) return true;
    MessageBox(kBoxError, kModeOk, "Cannot write " + gShell.SettingsPath.filename().string(),
               written.failure.reason, "The settings are not saved.");
    return false;
}

void saveSettingsCommand() {
    saveSettingsTold();
}

// A menu title or a separator: an entry without a command.
MainCommand entryOnly(int menu, int item, const std::string& text) {
    return {menu, item, text, 1, {}, "", nullptr, EnabledWhen::Always, After::Nothing};
}

std::vector<MainCommand> makeTable() {
    using E = EnabledWhen;
    const After redraw = After::RedrawViews;
    const After none = After::Nothing;
    std::vector<MainCommand> t = {
        entryOnly(1, 0, "File"),
        {1, 1, "Open Program", 1, {fkey(1)}, "OpenProg", openProgramInteractive, E::Always, none},
        {1, 2, "Save Program", 1, {}, "", SaveProgramFile, E::Always, none},
        {1, 3, "Open Data", 2, {}, "", openDataInteractive, E::DeviceHasData, none},
        {1, 4, "Save Data", 3, {}, "", SaveDataFile, E::DeviceHasData, none},
        entryOnly(1, 5, "-"),
        {1, 6, "Edit Program", 1, {}, "", EditProgram, E::Always, redraw},
        {1, 7, "Fill Program", 1, {}, "", FillProgram, E::Always, redraw},
        {1, 8, "Edit Data", 4, {}, "", EditData, E::DeviceHasData, redraw},
        {1, 9, "Fill Data", 2, {}, "", FillData, E::DeviceHasData, redraw},
        {1, 10, "Clear Buffer", 1, {}, "", FillBlank, E::Always, redraw},
        {1, 11, "Detect Device", 1, {}, "", detectDeviceCommand, E::Always, none},
        entryOnly(1, 12, "-"),
        {1, 13, "About", 1, {}, "", AboutWindow, E::Always, none},
        entryOnly(1, 14, "-"),
        {1, 15, "Exit", 2, {fkey(10)}, "Exit", chooseExit, E::Always, none},
        entryOnly(2, 0, "Settings"),
        {2, 1, "Device", 1, {fkey(3)}, "Device", selectDeviceInteractive, E::Always, none},
        {2, 2, "Fuses", 1, {fkey(2)}, "Fuses", ConfigEditor, E::Always, none},
        {2, 3, "ID", 1, {}, "", IdSettingsDialog, E::Always, none},
        entryOnly(2, 4, "-"),
        {2, 5, "Hardware", 1, {}, "", hardwareSetup, E::Always, none},
        {2, 6, "Other", 1, {}, "", otherSettings, E::Always, none},
        entryOnly(2, 7, "-"),
        {2, 8, "Save ", 1, {}, "", saveSettingsCommand, E::Always, none},
        {2, 9, "Test Lines", 1, {}, "", LineTestDialog, E::Always, none},
        {2, 10, "Calibration", 1, {}, "", CalibrationSettingsDialog, E::Always, none},
        {2, 11, "Log File", 1, {}, "", LogSettingsDialog, E::Always, none},
        {0, 0, "", 0, {fkey(4)}, "Program", ProgramCommand, E::Always, none},
        {0, 0, "", 0, {fkey(5)}, "Verify", VerifyCommand, E::Always, none},
        {0, 0, "", 0, {fkey(6)}, "Read", ReadCommand, E::Always, none},
        {0, 0, "", 0, {fkey(7)}, "Bl.Check", BlankCheckCommand, E::Always, none},
        {0, 0, "", 0, {fkey(8)}, "P.Fuses", ProgramFusesCommand, E::Always, none},
        {0, 0, "", 0, {fkey(9)}, "Erase", EraseCommand, E::DeviceErasable, none},
        {0, 0, "", 0, {fkey(11)}, "", ClearCommand, E::Always, none},
        {0, 0, "", 0, {fkey(12)}, "", ReloadCommand, E::Always, none},
        {0, 0, "", 0, pageKeys(kScanPageDown, kScanDown), "", ProgramPageDown, E::Always, none},
        {0, 0, "", 0, pageKeys(kScanPageUp, kScanUp), "", ProgramPageUp, E::Always, none},
        {0, 0, "", 0, keypadArrow(kScanRight), "", DataPageDown, E::Always, none},
        {0, 0, "", 0, keypadArrow(kScanLeft), "", DataPageUp, E::Always, none},
    };
    return t;
}

}  // namespace

const std::vector<MainCommand>& mainCommands() {
    static const std::vector<MainCommand> table = makeTable();
    return table;
}

bool commandEnabled(const MainCommand& command) {
    switch (command.enabledWhen) {
        case EnabledWhen::Always:
            return true;
        case EnabledWhen::DeviceHasData:
            return gDevice.DataSize > 0;
        case EnabledWhen::DeviceErasable:
            return canErase(gDevice);
    }
    return true;
}

void runCommand(const MainCommand& command) {
    if (command.handler == nullptr) return;
    command.handler();
    if (command.after == After::RedrawViews) {
        ShowProgramView(0);
        UpdateIdWords();
        StatusPanel();
    }
}

void dispatchMenuChoice(int menu, int item) {
    for (const MainCommand& c : mainCommands()) {
        if (c.menu == menu && c.item == item && item != 0) {
            runCommand(c);
            return;
        }
    }
}

void BindKeys() {
    for (const MainCommand& c : mainCommands()) {
        for (const CommandKey& k : c.keys) {
            KeyBinding binding;
            binding.scanCode = k.scanCode;
            binding.match = k.match;
            binding.stateValue = k.stateValue;
            binding.command = [&c] { runCommand(c); };
            binding.needsExtendedKeys = k.scanCode == kScanF11 || k.scanCode == kScanF12;
            bindKey(binding);
        }
    }
    // While the terminal is too small for the screen the user cannot see what a key would do:
    // only the keys that end the program still act.
    setHiddenScreenRule([](const KeyPress& press, std::uint8_t) {
        for (const MainCommand& c : mainCommands())
            if (c.handler == chooseExit)
                for (const CommandKey& k : c.keys)
                    if (k.scanCode == press.scan) return true;
        return false;
    });
}

void defineMainMenus() {
    // The menu engine counts every definition as a new item: menus already defined only take
    // their states again.
    const bool defined = MenuBar.menus[1].itemCount > 0;
    for (const MainCommand& c : mainCommands()) {
        if (c.menu == 0) continue;
        const int state = commandEnabled(c) ? 1 : 0;
        if (defined)
            MenuSetState(c.menu, c.item, state);
        else
            MenuItemDefine(c.menu, c.item, state, c.text, c.accessPosition);
    }
    gDataEntries = gDevice.DataSize > 0;
    MenuColours(0, 7, 0, 7, 0, 7, 15, 0, 8, 7, 15, 15);
}

void ShowFunctionKeys() {
    if (gFunctionKeysShown) WindowClose(kFunctionKeyWindow);
    SetWindowColours(kRed);
    WindowDefine(kFunctionKeyWindow, 64, 78, 12, 23, "", 1, kFrameSingle);
    WindowOpen(kFunctionKeyWindow);
    gFunctionKeysShown = true;

    std::vector<const MainCommand*> panel;
    for (const MainCommand& c : mainCommands())
        if (!c.panelName.empty() && functionKeyNumber(c) > 0) panel.push_back(&c);
    std::sort(panel.begin(), panel.end(), [](const MainCommand* a, const MainCommand* b) {
        return functionKeyNumber(*a) < functionKeyNumber(*b);
    });
    for (const MainCommand* c : panel) {
        const int n = functionKeyNumber(*c);
        // The two-digit label starts one column further left, so that the names line up.
        WindowPrint(kFunctionKeyWindow, n + 1, n < 10 ? 3 : 2, "F" + std::to_string(n), kPlaceAt);
    }
    SetWindowColours(kBlack);
    for (const MainCommand* c : panel)
        WindowPrint(kFunctionKeyWindow, functionKeyNumber(*c) + 1, 6, c->panelName, kPlaceAt);
    SetWindowColours(kDarkGrey);
    for (const MainCommand* c : panel)
        if (!commandEnabled(*c))
            WindowPrint(kFunctionKeyWindow, functionKeyNumber(*c) + 1, 6, c->panelName, kPlaceAt);
    SetWindowColours(kBlack);
}

void drawMainScreen() {
    ClearScreen(kLightGrey, kBlack);
    gViews.ProgViewOpen = false;
    gViews.DataViewOpen = false;
    StatusPanelOpen = false;
    gFunctionKeysShown = false;
    defineMainMenus();
    SetColour(kWhite, kBlue);
    FillRect(1, 80, 2, 25);
    MenuDrawBar();
    ClockSetup(1, 1, 1, kTitleRow, kClockColumn, ColourAttribute(kBlack, kLightGrey), 1);
    ClockSwitch(1);
    const std::string shade(1, static_cast<char>(kCharLightShade));
    printAt(kTitleRow, kTitleFrameColumn, shade + std::string(kTitleFrameInside, ' ') + shade, kRed,
            kLightGrey);
    printAt(kTitleRow, kTitleColumn, "TOLMAK Programmer for PIC16Xxx", kBlack, kLightGrey);
    printAt(kTitleRow, kDeviceNameColumn, (gDevice.Name + "    ").substr(0, kMainScreenNameWidth),
            kRed, kLightGrey);
    showProgrammerLabel();
    ShowProgramView(0);
    StatusPanel();
    ShowFunctionKeys();
}

void MainLoop() {
    gExitChosen = false;
    // The image the start-up left (a loaded file, the remembered settings) is settled once.
    UpdateIdWords();
    drawMainScreen();
    EnableKeyEvents();
    while (!gExitChosen) {
        const MenuPolled polled = MenuPollChoice();
        if (polled.menus && polled.menus->chosen())
            dispatchMenuChoice(polled.menus->menu, polled.menus->item);
        runKeyEvents();
        int insert, caps, num, scroll;
        GetLockKeys(insert, caps, num, scroll);
        if (caps != 0) SetLockKeys(insert, 0, num, scroll);
    }
    Exit();
}

void setDataMenuEntries(bool enabled) {
    gDataEntries = enabled;
    for (const MainCommand& c : mainCommands())
        if (c.menu != 0 && c.enabledWhen == EnabledWhen::DeviceHasData)
            MenuSetState(c.menu, c.item, enabled ? 1 : 0);
}

bool dataMenuEntriesEnabled() {
    return gDataEntries;
}

void showDeviceOnTopLine(const std::string& name) {
    printAt(kTitleRow, kDeviceNameColumn, (name + "    ").substr(0, kSelectionNameWidth), kRed,
            kLightGrey);
}

void AboutWindow() {
    KeyEventsOff keysOff;
    SetWindowColours(kDarkGrey);
    WindowDefine(kAboutWindow, 20, 60, 3, 22, " About ", 1, kFrameDouble);
    WindowOpen(kAboutWindow);
    SetWindowColours(kMagenta);
    WindowPrint(kAboutWindow, 3, 1, kFollowedRelease, kPlaceCentred);
    SetWindowColours(kDarkGrey);
    // The program's version and build, as --version gives them, within the window's 38 columns.
    WindowPrint(kAboutWindow, 5, 1, programVersionLine().substr(0, 38), kPlaceCentred);
    WindowPrint(kAboutWindow, 6, 1, buildVersionLine().substr(0, 38), kPlaceCentred);
    ButtonDefine(kAboutWindow, 1, 1, 18, 19, "OK", kPushButton);
    for (;;) {
        ControlRun(1);
        const int code = ControlResult(2);
        if (code == kExitEnter || code == kExitEsc) break;
    }
    WindowClose(kAboutWindow);
}

void ClearCommand() {
    ClearBuffer();
    for (int a = 0; a <= kLastDataByte; ++a) SetDataByte(a, 0xFF);
    gViews.DataViewTop = 0;
    gViews.ProgViewTop = 0;
    ShowProgramView(0);
    UpdateIdWords();
    StatusPanel();
}

void ReloadCommand() {
    if (gSettings.LastUsedProgFile.empty()) return;
    MessageBox(kBoxInfo, kReloadInfoSeconds, "", "Reloading Program File", "");
    OpenProgramFile(1);
    // The loaded file has a title and a checksum of its own: the window is opened afresh and the
    // panel redrawn, so that neither still shows the image before the reload.
    ShowProgramView(0);
    UpdateIdWords();
    StatusPanel();
}

void chooseExit() {
    gExitChosen = true;
}

bool exitChosen() {
    return gExitChosen;
}

bool leaveMainScreen() {
    writeIdleLines();
    const bool saved = saveSettingsTold();
    ClockSwitch(0);
    ClearScreen(kLightGrey, kBlack);
    return saved;
}

void Exit() {
    // Settings that could not be saved end the run with a status that says so.
    endProgram(leaveMainScreen() ? 0 : 1);
}

}  // namespace tolmak

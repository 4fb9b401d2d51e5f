// A small program of the test suite: the toolkit in a real terminal, driven through tmux by the
// end-to-end test. Row 25 reports what happened, so that the test can read it back.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fullscreen/box_window.h"
#include "fullscreen/text_front_end.h"
#include "platform/display.h"
#include "platform/exit_hooks.h"
#include "platform/terminal_keys.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "tui/clock.h"
#include "tui/controls.h"
#include "tui/keyboard.h"
#include "tui/list_box.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window.h"

using namespace tolmak;

namespace {

int gPaged = 0;
bool gExit = false;

void report(int row, const std::string& text) {
    std::string line = text;
    line.resize(78, ' ');
    printAt(row, 2, line, kYellow, kBlue);
}

void editDialog() {
    DisableKeyEvents();
    SetWindowColours(kBlack);
    FieldColours(kWhite, kBlue);
    WindowDefine(7, 20, 60, 8, 14, "Edit", 1, kFrameDouble);
    WindowOpen(7);
    FieldDefine(7, 1, "", 3, 3, 10, 20, "Name:", kClassAny);
    ControlRun(1);
    const int code = ControlResult(2);
    WindowClose(7);
    report(23, "Field " + FieldValue(1) + " exit " + std::to_string(code));
    EnableKeyEvents();
}

void listDialog() {
    DisableKeyEvents();
    std::vector<std::string> items;
    for (int i = 1; i <= 30; ++i) items.push_back("item" + std::to_string(i));
    const int chosen =
        ListBox(30, 50, 4, 15, items, "List", 1, kFrameSingle, kBlack, kLightGrey, kWhite, kBlue);
    report(23, "Listed " + std::to_string(chosen));
    EnableKeyEvents();
}

}  // namespace

int main() {
    installExitSignalHandlers();
    setFrontEnd(&textFrontEnd());
    if (!startTerminalDisplay()) {
        std::fprintf(stderr, "tui_demo: standard input and output are not a terminal\n");
        return 2;
    }
    ClearScreen(kLightGrey, kBlack);
    const struct {
        int menu, item;
        const char* text;
        int key;
    } items[] = {
        {1, 0, "File", 1}, {1, 1, "Open Program", 1}, {1, 2, "Save Program", 1}, {1, 3, "-", 1},
        {1, 4, "Exit", 2}, {2, 0, "Settings", 1},     {2, 1, "Device", 1},       {2, 2, "Fuses", 1},
    };
    for (const auto& i : items) MenuItemDefine(i.menu, i.item, 1, i.text, i.key);
    MenuColours(0, 7, 0, 7, 0, 7, 15, 0, 8, 7, 15, 15);
    SetColour(kWhite, kBlue);
    FillRect(1, 80, 2, 25);
    MenuDrawBar();
    ClockSetup(1, 1, 1, 1, 72, ColourAttribute(kBlack, kLightGrey), 1);
    ClockSwitch(1);
    report(25, "Ready, process " + std::to_string(getpid()));

    const auto page = [] { report(24, "Paged down " + std::to_string(++gPaged)); };
    bindKey({kScanDown, KeyMatch::ScanWithoutMarker, 0, page});
    bindKey({kScanPageDown, KeyMatch::ScanAndState, 0x80, page});
    bindKey({kScanPageDown, KeyMatch::ScanAndState, 0xA0, page});
    bindKey({kScanF1 + 4, KeyMatch::ScanOnly, 0, [] {
                 const int result =
                     MessageBox(kBoxMessage, kModeOkCancel, "Save the buffer?", "", "");
                 report(23, "Box result " + std::to_string(result));
             }});
    bindKey({kScanF10, KeyMatch::ScanOnly, 0, [] { gExit = true; }});
    EnableKeyEvents();

    while (!gExit) {
        const std::string key = MenuPoll();
        if (key == "e")
            editDialog();
        else if (key == "l")
            listDialog();
        else if (key.size() == 2)
            report(22, "Last key 0," + std::to_string(static_cast<unsigned char>(key[1])));
        while (MenuChoice(0)) {
            const int menu = MenuChoice(1);
            const int item = MenuChoice(2);
            report(25, "Chosen " + std::to_string(menu) + "," + std::to_string(item));
            if (menu == 1 && item == 4) gExit = true;
        }
        runKeyEvents();
    }
    ClockSwitch(0);
    runExitHooks();
    std::printf("TOLMAK demo ended\n");
    return 0;
}

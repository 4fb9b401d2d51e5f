#include "fullscreen/error_list.h"

#include "fullscreen/box_window.h"
#include "shell_core/message_box.h"
#include "tui/controls.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak::text {

namespace {
constexpr int kListWindow = 7;
constexpr int kFirstRow = 3;
}  // namespace

void ErrorList(const std::vector<std::string>& lines) {
    SetWindowColours(0);
    WindowDefine(kListWindow, 32, 48, 4, 18, "Errors", 1, kFrameSingle);
    WindowOpen(kListWindow);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        WindowPrint(kListWindow, kFirstRow + static_cast<int>(k), 1, lines[k], kPlaceCentred);
    }
    ButtonDefine(kListWindow, 1, 0, 1, 1, "", kKeyReceiver);
    for (;;) {
        ControlRun(1);
        if (ControlResult(0) != 2) continue;
        const int exit = ControlResult(2);
        if (exit == kExitEnter || exit == kExitEsc) break;
    }
    WindowClose(kListWindow);
}

}  // namespace tolmak::text

#include "fullscreen/status_panel.h"

#include "catalogue/device_descriptor.h"
#include "fullscreen/box_window.h"
#include "fullscreen/main_menu.h"
#include "image/memory_image.h"
#include "operations/status_lines.h"
#include "shell_core/message_box.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

bool StatusPanelOpen = false;

namespace text {

namespace {
constexpr int kPanelTop = 3;
}  // namespace

void StatusPanel() {
    const StatusPanelText panel = statusPanelText(gDevice, gImage, Checksum);
    if (StatusPanelOpen) WindowClose(kStatusPanelWindow);
    SetWindowColours(kBlack);
    WindowDefine(kStatusPanelWindow, panel.left, panel.right, kPanelTop, panel.lines + kPanelTop,
                 "Fuses", panel.shadow ? 1 : 0, kFrameSingle);
    WindowOpen(kStatusPanelWindow);
    for (const StatusPanelRow& r : panel.rows)
        WindowPrint(kStatusPanelWindow, r.row, panel.column, r.text, kPlaceAt);
    StatusPanelOpen = true;
    ShowFunctionKeys();
}

}  // namespace text

}  // namespace tolmak

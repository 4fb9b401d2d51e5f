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
constexpr int kFirstTextRow = 2;
constexpr int kTallestWithShadow = 7;
// The panel at the right edge of the screen, above the function keys (row 12 on).
constexpr StatusPanelPlace kNarrow{64, 78, kPanelTop, 0, 3, kFirstTextRow, false};
// The flash parts' wider panel: the program view's shadow ends at column 62.
constexpr StatusPanelPlace kWide{63, 80, kPanelTop, 0, 2, kFirstTextRow, false};

}  // namespace

StatusPanelPlace statusPanelPlace(const StatusPanelText& panel) {
    StatusPanelPlace place = panel.wide ? kWide : kNarrow;
    place.bottom = place.top + panel.lines;
    place.shadow = panel.lines <= kTallestWithShadow;
    return place;
}

void StatusPanel() {
    const StatusPanelText panel = statusPanelText(gDevice, gImage, Checksum);
    const StatusPanelPlace place = statusPanelPlace(panel);
    if (StatusPanelOpen) WindowClose(kStatusPanelWindow);
    SetWindowColours(kBlack);
    WindowDefine(kStatusPanelWindow, place.left, place.right, place.top, place.bottom, "Fuses",
                 place.shadow ? 1 : 0, kFrameSingle);
    WindowOpen(kStatusPanelWindow);
    int row = place.firstRow;
    for (const std::string& text : panel.texts)
        WindowPrint(kStatusPanelWindow, row++, place.column, text, kPlaceAt);
    StatusPanelOpen = true;
    ShowFunctionKeys();
}

}  // namespace text

}  // namespace tolmak

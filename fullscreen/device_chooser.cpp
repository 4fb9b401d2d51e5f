#include "fullscreen/device_chooser.h"

#include "catalogue/device_catalogue.h"
#include "fullscreen/box_window.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tui/controls.h"
#include "tui/dialog.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak::text {

namespace {

constexpr int kField = 1;
constexpr int kFieldRow = 19;
constexpr int kFieldColumn = 59;
constexpr int kOnePageLast = 65;  // up to 66 devices fit one page
constexpr int kPageOneLast = 64;  // with two pages, page 1 shows 0 to 64
constexpr int kFirstListRow = 3;
constexpr int kLastListRow = 19;
constexpr int kFirstListColumn = 4;
constexpr int kColumnStep = 18;
constexpr int kListWidth = 74;

// The entries alternate between two text colours, carried on from one page to the next.
bool gSecondColour = false;

std::string entryText(int number, const std::string& name) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits + ": " + name;
}

void drawPage(const std::vector<std::string>& names, int page, bool twoPages) {
    const int last = static_cast<int>(names.size()) - 1;
    const int first = page == 1 ? 0 : last - kPageOneLast;
    const int pageLast = page == 1 && twoPages ? kPageOneLast : last;
    // Page 2 leaves the top row of its first column to the "<Key Up>" hint.
    int row = page == 2 ? kFirstListRow + 1 : kFirstListRow;
    int column = kFirstListColumn;
    for (int k = first; k <= pageLast; ++k) {
        SetWindowColours(gSecondColour ? kRed : kBlack);
        gSecondColour = !gSecondColour;
        WindowPrint(kDialogWindow, row, column, entryText(k, names[static_cast<std::size_t>(k)]),
                    kPlaceAt);
        if (++row > kLastListRow) {
            row = kFirstListRow;
            column += kColumnStep;
        }
    }
    if (twoPages) {
        SetWindowColours(kBlue);
        if (page == 1)
            WindowPrint(kDialogWindow, 17, 63, "<Key Down>", kPlaceAt);
        else
            WindowPrint(kDialogWindow, 3, 9, "<Key Up>", kPlaceAt);
    }
    SetWindowColours(kBlack);
}

void blankList() {
    SetWindowColours(kBlack);
    for (int row = kFirstListRow; row <= kLastListRow; ++row)
        WindowPrint(kDialogWindow, row, 2, std::string(kListWidth, ' '), kPlaceAt);
    WindowPrint(kDialogWindow, kFieldRow, kFieldColumn, "Device:", kPlaceAt);
}

}  // namespace

void DeviceChooser(const std::vector<std::string>& names) {
    if (names.empty()) return;
    const int last = static_cast<int>(names.size()) - 1;
    const bool twoPages = last > kOnePageLast;
    int page = 1;
    gSecondColour = false;

    DialogSpec spec = dialogAt(kDialogWindow, 2, 78, 3, 23, " Device ");
    spec.groups = {{kField, kField, SpaceRule::Nothing, false}};
    spec.cancelButton = 0;
    spec.okButton = 0;
    spec.startFocus = kField;
    spec.build = [&] {
        FieldColours(kLightGrey, kBlack);
        FieldDefine(kDialogWindow, kField, "", kFieldRow, kFieldColumn, 4, 3,
                    "Device:", kClassInteger);
        drawPage(names, page, twoPages);
    };
    spec.onExit = [&](ControlExit exit, int&) {
        if (exit == ControlExit::Enter) {
            // The leading number of the text; an empty field is device 0.
            const long long k = leadingNumber(FieldValue(kField));
            if (k < 0 || k > last) return HookAnswer::Handled;
            // The chooser closes first: a refusal's warning box uses the same window, and over
            // the open chooser its closing would bring the chooser's picture back for good.
            WindowClose(kDialogWindow);
            MakeDeviceCurrent(static_cast<int>(k));
            return HookAnswer::Accept;
        }
        if (twoPages &&
            ((exit == ControlExit::Down && page == 1) || (exit == ControlExit::Up && page == 2))) {
            page = 3 - page;
            blankList();
            drawPage(names, page, twoPages);
        }
        return exit == ControlExit::Esc ? HookAnswer::Cancel : HookAnswer::Handled;
    };
    SetWindowColours(kBlack);
    runDialog(spec);
}

}  // namespace tolmak::text

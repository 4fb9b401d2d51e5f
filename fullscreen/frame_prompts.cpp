#include <algorithm>

#include "fullscreen/box_window.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "tui/controls.h"
#include "tui/dialog.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak::text {

namespace {

constexpr int kContinue = 1;
constexpr int kCancel = 2;
constexpr int kAgainBox = 3;
constexpr int kChipColumn = 7;
constexpr int kSocketBottomRow = 21;

// Both prompts: the option box, then Continue and Cancel; every arrow steps the cycle like Tab,
// and Enter goes on unless Cancel is highlighted.
DialogSpec promptSpec(int left, int right, int top, int bottom, const std::string& title) {
    DialogSpec spec = dialogAt(kDialogWindow, left, right, top, bottom, title);
    spec.groups = {{kAgainBox, kAgainBox, SpaceRule::Flip, false},
                   {kContinue, kContinue, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false}};
    spec.cancelButton = kCancel;
    spec.okButton = kContinue;
    spec.enterAsksOk = false;
    spec.arrowsFollowCycle = true;
    spec.startFocus = kAgainBox;
    return spec;
}

PromptAnswer runPrompt(const DialogSpec& spec) {
    const DialogEnd end = runDialog(spec);
    return {end == DialogEnd::Cancelled, ButtonState(kAgainBox) == 1};
}

void drawSocket() {
    WindowPrint(kDialogWindow, 2, 4, " 1+---\\_/---+40", kPlaceAt);
    for (int i = 2; i <= 19; ++i)
        WindowPrint(kDialogWindow, 1 + i, i < 10 ? 4 : 3,
                    " " + std::to_string(i) + "|         |" + std::to_string(41 - i), kPlaceAt);
    WindowPrint(kDialogWindow, kSocketBottomRow, 4, "20|_________|21", kPlaceAt);
}

// The chip's top row in the socket: 8 and 14 pins near the top, 18 pins in the lower half so
// that it sits at socket pins 12 to 20, 28 and 40 pins from pin 1. Other counts sit at the
// bottom like the 18-pin chip.
int chipFirstRow(int pinCount) {
    switch (pinCount) {
        case 8:
        case 14:
            return 4;
        case 18:
            return 13;
        case 28:
        case 40:
            return 2;
        default:
            return std::max(2, kSocketBottomRow - pinCount / 2 + 1);
    }
}

void drawChip(int pinCount) {
    int row = chipFirstRow(pinCount);
    WindowPrint(kDialogWindow, row++, kChipColumn, "-|1\\_/-|-", kPlaceAt);
    for (int i = 0; i < pinCount / 2 - 2; ++i)
        WindowPrint(kDialogWindow, row++, kChipColumn, "-|     |-", kPlaceAt);
    WindowPrint(kDialogWindow, row, kChipColumn, "-|_____|-", kPlaceAt);
}

void drawAdaptorLegend() {
    WindowPrint(kDialogWindow, 2, kChipColumn, "-VPP RB7-", kPlaceAt);
    WindowPrint(kDialogWindow, 3, kChipColumn, "     RB6-", kPlaceAt);
    WindowPrint(kDialogWindow, 10, kChipColumn, "     VDD-", kPlaceAt);
    WindowPrint(kDialogWindow, 11, kChipColumn, "     VSS-", kPlaceAt);
}

}  // namespace

PromptAnswer InsertPrompt(const InsertPicture& picture) {
    DialogSpec spec = promptSpec(15, 65, 2, 23, "Info");
    spec.build = [&] {
        drawSocket();
        if (picture.needsAdaptor)
            WindowPrint(kDialogWindow, 5, 27, "Use an adaptor !!!", kPlaceAt);
        else
            WindowPrint(kDialogWindow, 5, 24, "Insert PIC this way !!!", kPlaceAt);
        ButtonDefine(kDialogWindow, kContinue, 1, 9, 30, "Continue", kPushButton);
        ButtonDefine(kDialogWindow, kCancel, 0, 13, 31, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kAgainBox, 1, 17, 23, "Show this next time?", kOptionBox);
        // The chip or the adaptor legend in red on cyan.
        WindowColours(kBlack, kLightGrey, kRed, kCyan, kBlack, kLightGrey, kBlue, kCyan);
        if (picture.needsAdaptor) {
            drawAdaptorLegend();
            Bell();
        } else {
            drawChip(picture.pinCount);
        }
        SetWindowColours(kBlack);
    };
    SetWindowColours(kBlack);
    return runPrompt(spec);
}

PromptAnswer CodeProtectWarning(bool showNextTime) {
    DialogSpec spec = promptSpec(20, 60, 6, 16, "Warning");
    spec.build = [&] {
        WindowPrint(kDialogWindow, 3, 1, "Code protect is On.", kPlaceCentred);
        WindowPrint(kDialogWindow, 4, 1, "This is not recommended with", kPlaceCentred);
        WindowPrint(kDialogWindow, 5, 1, "newer windowed PIC's!!!", kPlaceCentred);
        ButtonDefine(kDialogWindow, kContinue, 1, 9, 8, "Continue", kPushButton);
        ButtonDefine(kDialogWindow, kCancel, 0, 9, 25, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kAgainBox, showNextTime ? 1 : 0, 7, 5,
                     "Show this warning next time", kOptionBox);
    };
    SetWindowColours(kBlack);
    return runPrompt(spec);
}

// The Warning of a part that answers as another one than the chosen device: the lines, then
// Continue and Cancel (highlighted, with the focus), as the message boxes place them; Esc
// cancels.
PromptAnswer OtherPartWarning(const std::string& line1, const std::string& line2,
                              const std::string& line3) {
    DialogSpec spec = dialogAt(kDialogWindow, 20, 60, 7, 15, "Warning ");
    spec.groups = {{kContinue, kContinue, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false}};
    spec.cancelButton = kCancel;
    spec.okButton = kContinue;
    spec.enterAsksOk = false;
    spec.arrowsFollowCycle = true;
    // Going on with another part than the chosen one takes a choice of its own: Enter alone
    // cancels, Continue is Tab and then Enter.
    spec.startFocus = kCancel;
    spec.build = [&] {
        WindowPrint(kDialogWindow, 3, 1, line1, kPlaceCentred);
        WindowPrint(kDialogWindow, 4, 1, line2, kPlaceCentred);
        WindowPrint(kDialogWindow, 5, 1, line3, kPlaceCentred);
        ButtonDefine(kDialogWindow, kContinue, 0, 7, 8, "Continue", kPushButton);
        ButtonDefine(kDialogWindow, kCancel, 1, 7, 25, "Cancel", kPushButton);
    };
    SetWindowColours(kBlack);
    return {runDialog(spec) == DialogEnd::Cancelled, false};
}

}  // namespace tolmak::text

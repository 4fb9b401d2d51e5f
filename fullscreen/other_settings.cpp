#include "fullscreen/other_settings.h"

#include "fullscreen/box_window.h"
#include "fullscreen/buffer_views.h"
#include "link/hardware_profile.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tui/controls.h"
#include "tui/dialog.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

constexpr int kCancel = 1;
constexpr int kOk = 2;
constexpr int kLpt1 = 3;
constexpr int kLpt3 = 5;
constexpr int kFirstFlag = 7;
constexpr int kLastFlag = 14;
constexpr int kHexType8 = 8;
constexpr int kHexType16 = 16;
constexpr int kFlagColumn = 16;

// The independent boxes 7 to 14 and the settings they stand for, in order.
struct FlagBox {
    const char* caption;
    std::int16_t Settings::*flag;  // nullptr for the HexType box
};
constexpr FlagBox kFlags[] = {
    {"Save On Exit", &Settings::SaveOnExit},
    {"Show Program Data", &Settings::ShowProgWindow},
    {"Show Data for 8x", &Settings::ShowDataWindow},
    {"HexType INH8M [16]", nullptr},
    {"Verify [ON|OFF]", &Settings::AutoVerify},
    {"Program ID [ON|OFF]", &Settings::ProgramID},
    {"Load Program (HEX) after Start", &Settings::AutoFileLoad},
    {"Blank Check After Erase [ON|OFF]", &Settings::BlankCheckAfterErase},
};

int flagState(const FlagBox& box) {
    if (box.flag == nullptr) return gSettings.Hextype == kHexType8 ? 1 : 0;
    return gSettings.*box.flag == 1 ? 1 : 0;
}

// Each group has its own text colour, so that a box redrawn by Space keeps the colour it was
// drawn in.
void coloursForFocus(int focus) {
    if (focus == kCancel)
        SetWindowColours(kBlack);
    else if (focus >= kLpt1 && focus <= kLpt3)
        SetWindowColours(kBrown);
    else if (focus >= kFirstFlag)
        SetWindowColours(kBlue);
}

}  // namespace

void OtherSettingsDialog() {
    KeyEventsOff keysOff;
    const int port = gHardware.LptPort;
    DialogSpec spec = dialogAt(kDialogWindow, 13, 68, 6, 20, " Other Settings ");
    spec.groups = {{kCancel, kCancel, SpaceRule::Flip, false},
                   {kOk, kOk, SpaceRule::Flip, false},
                   {kLpt1, kLpt3, SpaceRule::Choice},
                   {kFirstFlag, kLastFlag, SpaceRule::Flip}};
    spec.startFocus = kLpt1;
    spec.build = [&] {
        ButtonDefine(kDialogWindow, kCancel, 0, 13, 19, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 13, 33, "OK", kPushButton);
        SetWindowColours(kBrown);
        // A port number other than 2 or 3 shows as LPT1, so exactly one box is marked.
        const bool lpt2 = port == 2, lpt3 = port == 3;
        ButtonDefine(kDialogWindow, 3, !lpt2 && !lpt3 ? 1 : 0, 3, 6, "LPT1", kOptionBox);
        ButtonDefine(kDialogWindow, 4, lpt2 ? 1 : 0, 4, 6, "LPT2", kOptionBox);
        ButtonDefine(kDialogWindow, 5, lpt3 ? 1 : 0, 5, 6, "LPT3", kOptionBox);
        SetWindowColours(kBlue);
        for (int i = 0; i <= kLastFlag - kFirstFlag; ++i)
            ButtonDefine(kDialogWindow, kFirstFlag + i, flagState(kFlags[i]), 3 + i, kFlagColumn,
                         kFlags[i].caption, kOptionBox);
        SetWindowColours(kBrown);
    };
    spec.onFocusGroup = coloursForFocus;

    SetWindowColours(kBlack);
    if (runDialog(spec) == DialogEnd::Accepted) {
        for (int box = kLpt1; box <= kLpt3; ++box)
            if (ButtonState(box) == 1) gHardware.LptPort = static_cast<std::int16_t>(box - 2);
        for (int i = 0; i <= kLastFlag - kFirstFlag; ++i) {
            const int state = ButtonState(kFirstFlag + i);
            if (kFlags[i].flag == nullptr)
                gSettings.Hextype = state == 1 ? kHexType8 : kHexType16;
            else
                gSettings.*kFlags[i].flag = static_cast<std::int16_t>(state);
        }
    }
    ShowProgramView(0);
}

}  // namespace tolmak

#include "fullscreen/id_settings.h"

#include "fullscreen/box_window.h"
#include "fullscreen/status_panel.h"
#include "operations/id_words.h"
#include "operations/status_lines.h"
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
constexpr int kFirstType = 3;
constexpr int kLastType = 5;
constexpr int kIdField = 6;

}  // namespace

void IdSettingsDialog() {
    const int length = static_cast<int>(IdText().size());
    const std::string initial = idFieldText(gSettings.IDType, gImage.IdWords, length, Checksum);
    KeyEventsOff keysOff;

    DialogSpec spec = dialogAt(kDialogWindow, 22, 61, 8, 18, " ID Settings ");
    spec.groups = {{kFirstType, kLastType, SpaceRule::Choice},
                   {kIdField, kIdField, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false},
                   {kOk, kOk, SpaceRule::Nothing, false}};
    spec.startFocus = kFirstType;
    spec.build = [&] {
        const int type = gSettings.IDType;
        ButtonDefine(kDialogWindow, kCancel, 0, 9, 9, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 9, 23, "OK", kPushButton);
        ButtonDefine(kDialogWindow, 3, type == kIdTypeChecksum ? 1 : 0, 3, 6, "Use CheckSum",
                     kOptionBox);
        ButtonDefine(kDialogWindow, 4, type == kIdTypeCounter ? 1 : 0, 4, 6,
                     "Increment On Programming", kOptionBox);
        ButtonDefine(kDialogWindow, 5, type == kIdTypeIndividual ? 1 : 0, 5, 6, "Individual ID",
                     kOptionBox);
        FieldColours(kLightGrey, kBlack);
        FieldDefine(kDialogWindow, kIdField, initial, 7, 14, length + 1, length,
                    "ID:", kClassAnyUpper);
    };
    // Every arrow steps forward through the three types, without marking one.
    spec.onExit = [](ControlExit exit, int& focus) {
        const bool arrow = exit == ControlExit::Up || exit == ControlExit::Down ||
                           exit == ControlExit::Left || exit == ControlExit::Right;
        if (!arrow || focus < kFirstType || focus > kLastType) return HookAnswer::NotHandled;
        focus = WrapStep(focus, kFirstType, kLastType, 1);
        return HookAnswer::Handled;
    };

    SetWindowColours(kBlack);
    if (runDialog(spec) == DialogEnd::Accepted) {
        int type = gSettings.IDType;
        for (int box = kFirstType; box <= kLastType; ++box)
            if (ButtonState(box) == 1) type = box - kFirstType + kIdTypeChecksum;
        gSettings.IDType = static_cast<std::int16_t>(type);
        applyIdText(FieldValue(kIdField), type, length, Checksum, gImage.IdWords);
    }
    UpdateIdWords();
    StatusPanel();
}

}  // namespace tolmak

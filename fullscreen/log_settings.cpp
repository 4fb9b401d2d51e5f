#include "fullscreen/log_settings.h"

#include "fullscreen/box_window.h"
#include "operations/production_log.h"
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
constexpr int kFileField = 3;
constexpr int kFieldWidth = 39;
constexpr int kFileLength = 200;

}  // namespace

void LogSettingsDialog() {
    KeyEventsOff keysOff;
    DialogSpec spec = dialogAt(kDialogWindow, 13, 68, 8, 18, " Log File ");
    spec.groups = {{kFileField, kFileField, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false},
                   {kOk, kOk, SpaceRule::Nothing, false}};
    spec.startFocus = kFileField;
    spec.build = [] {
        WindowPrint(kDialogWindow, 2, 1, "Every device command adds a line", kPlaceCentred);
        WindowPrint(kDialogWindow, 3, 1, "(CSV) to this file:", kPlaceCentred);
        WindowPrint(kDialogWindow, 4, 1, "(empty: no log)", kPlaceCentred);
        ButtonDefine(kDialogWindow, kCancel, 0, 9, 16, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 9, 32, "OK", kPushButton);
        FieldColours(kLightGrey, kBlack);
        FieldDefine(kDialogWindow, kFileField, gSettings.LogFile, 6, 9, kFieldWidth + 1,
                    kFileLength, "File:", kClassAny);
    };

    SetWindowColours(kBlack);
    if (runDialog(spec) != DialogEnd::Accepted) return;
    std::string typed = FieldValue(kFileField);
    const auto first = typed.find_first_not_of(' ');
    typed = first == std::string::npos
                ? std::string()
                : typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    // A file that cannot take lines is said at once, not at the next Program.
    if (!typed.empty()) {
        if (const auto problem = productionLogProblem(typed)) {
            MessageBox(kBoxError, kModeOk, "The log cannot be written:", *problem,
                       "The setting stays as it was.");
            return;
        }
    }
    gSettings.LogFile = typed;
}

}  // namespace tolmak

#include "fullscreen/calibration_settings.h"

#include "fullscreen/box_window.h"
#include "operations/command_options.h"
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
constexpr int kWordField = 3;
constexpr int kBandgapField = 4;
// "0x3470" is the longest way to write a word.
constexpr int kWordLength = 6;

}  // namespace

void CalibrationSettingsDialog() {
    KeyEventsOff keysOff;
    DialogSpec spec = dialogAt(kDialogWindow, 19, 62, 8, 18, " Calibration ");
    spec.groups = {{kWordField, kWordField, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false},
                   {kOk, kOk, SpaceRule::Nothing, false},
                   {kBandgapField, kBandgapField, SpaceRule::Nothing, false}};
    spec.startFocus = kWordField;
    spec.build = [] {
        WindowPrint(kDialogWindow, 2, 1, "OSCCAL for a part whose own", kPlaceCentred);
        WindowPrint(kDialogWindow, 3, 1, "calibration word is lost:", kPlaceCentred);
        WindowPrint(kDialogWindow, 4, 1, "RETLW word 34xx or its byte xx;", kPlaceCentred);
        WindowPrint(kDialogWindow, 5, 1, "bandgap bits 0-3 (empty: none)", kPlaceCentred);
        ButtonDefine(kDialogWindow, kCancel, 0, 9, 10, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 9, 26, "OK", kPushButton);
        FieldColours(kLightGrey, kBlack);
        FieldDefine(kDialogWindow, kWordField, oscillatorCalibrationText(gSettings.OscCal), 7, 14,
                    kWordLength + 1, kWordLength, "OSCCAL:", kClassNoSpaceUpper);
        // Kept for this session only: bits meant for one part never wait in the settings file.
        const auto bits = gCommandOptions.BandgapBits;
        FieldDefine(kDialogWindow, kBandgapField, bits ? std::to_string(*bits) : "", 8, 13, 2, 1,
                    "Bandgap:", kClassNoSpaceUpper);
    };

    SetWindowColours(kBlack);
    if (runDialog(spec) != DialogEnd::Accepted) return;
    const std::string typed = FieldValue(kWordField);
    if (typed.empty()) {
        gSettings.OscCal = 0;
    } else if (const auto word = parseOscillatorCalibration(typed)) {
        gSettings.OscCal = *word;
    } else {
        MessageBox(kBoxError, kModeOk, typed + " is no RETLW word", "(34xx) nor a byte (xx).",
                   "The value stays as it was.");
    }
    const std::string bits = FieldValue(kBandgapField);
    if (bits.empty()) {
        gCommandOptions.BandgapBits.reset();
    } else if (const auto value = parseBandgapBits(bits)) {
        gCommandOptions.BandgapBits = *value;
    } else {
        MessageBox(kBoxError, kModeOk, bits + " is no bandgap value", "(0 to 3).",
                   "The value stays as it was.");
    }
}

}  // namespace tolmak

#include "fullscreen/config_editor.h"

#include "catalogue/config_word.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/status_panel.h"
#include "image/memory_image.h"
#include "operations/status_lines.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "tui/controls.h"
#include "tui/dialog.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

constexpr int kCancel = 1;
constexpr int kOk = 2;
constexpr int kFirstOscillator = 3;
constexpr int kLastChoiceBox = 7;
constexpr int kClkoutBox = 8;
constexpr int kFirstHardware = 9;
constexpr int kFirstProtection = 19;
constexpr int kFirstRow = 5;
constexpr int kClkoutRow = 11;
constexpr int kOscillatorColumn = 6;
constexpr int kHardwareColumn = 17;
constexpr int kProtectionColumn = 38;

int oscillatorRow(int box) {
    return box == kClkoutBox ? kClkoutRow : kFirstRow + box - kFirstOscillator;
}

void placeGroup(const std::vector<ConfigFunction>& group, const std::vector<bool>& marks,
                int firstBox, int column) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        const int box = firstBox + static_cast<int>(i);
        ButtonDefine(kBoxWindow, box, marks[i] ? 1 : 0, kFirstRow + static_cast<int>(i), column,
                     group[i].caption, kOptionBox);
    }
}

std::vector<bool> marksOf(int firstBox, std::size_t count) {
    std::vector<bool> marks;
    for (std::size_t i = 0; i < count; ++i)
        marks.push_back(ButtonState(firstBox + static_cast<int>(i)) == 1);
    return marks;
}

}  // namespace

void ConfigEditor() {
    KeyEventsOff keysOff;
    const ConfigLayout layout = configLayout(gDevice);
    const ConfigMarks start = marksFromWord(layout, gImage.ConfigWord);
    const int oscillatorCount = static_cast<int>(layout.oscillatorCaptions.size());
    // The three-bit layout's CLKOUT, its sixth box, is box 8.
    const int lastOscillatorBox = kFirstOscillator + oscillatorCount - 1;
    const int lastChoice = std::min(lastOscillatorBox, kLastChoiceBox);
    const int lastHardware = kFirstHardware + static_cast<int>(layout.hardware.size()) - 1;
    const int lastProtection = kFirstProtection + static_cast<int>(layout.protection.size()) - 1;
    const bool threeBit = layout.oscillator == OscillatorLayout::ThreeBit;

    DialogSpec spec = dialogAt(kBoxWindow, 11, 69, 6, 20, " Config ");
    spec.groups = {{kCancel, kCancel, SpaceRule::Flip, false},
                   {kOk, kOk, SpaceRule::Flip, false},
                   {kFirstOscillator, lastOscillatorBox, SpaceRule::Flip},
                   {kFirstHardware, lastHardware, SpaceRule::Flip},
                   {kFirstProtection, lastProtection, SpaceRule::Flip}};
    spec.startFocus = kFirstOscillator;
    spec.build = [&] {
        SetWindowColours(kRed);
        WindowPrint(kBoxWindow, 3, 5, "Oscillator      Hardware             Protection", kPlaceAt);
        SetWindowColours(kBlack);
        ButtonDefine(kBoxWindow, kCancel, 0, 13, 18, "Cancel", kPushButton);
        ButtonDefine(kBoxWindow, kOk, 1, 13, 38, "OK", kPushButton);
        for (int i = 0; i < oscillatorCount; ++i) {
            const int box = kFirstOscillator + i;
            ButtonDefine(kBoxWindow, box, start.oscillator[static_cast<std::size_t>(i)] ? 1 : 0,
                         oscillatorRow(box), kOscillatorColumn,
                         layout.oscillatorCaptions[static_cast<std::size_t>(i)], kOptionBox);
        }
        placeGroup(layout.hardware, start.hardware, kFirstHardware, kHardwareColumn);
        placeGroup(layout.protection, start.protection, kFirstProtection, kProtectionColumn);
    };
    // The oscillator boxes are one choice; choosing LP, XT or HS also drops CLKOUT.
    spec.onExit = [&](ControlExit exit, int& focus) {
        if (exit != ControlExit::Space || focus < kFirstOscillator || focus > lastChoice)
            return HookAnswer::NotHandled;
        if (threeBit && focus <= kFirstOscillator + 2 && ButtonState(kClkoutBox) == 1)
            ButtonToggle(kClkoutBox);
        if (ButtonState(focus) == 1) return HookAnswer::Handled;
        ButtonToggle(focus);
        for (int box = kFirstOscillator; box <= lastChoice; ++box)
            if (box != focus && ButtonState(box) == 1) ButtonToggle(box);
        return HookAnswer::Handled;
    };

    SetWindowColours(kBlack);
    if (runDialog(spec) == DialogEnd::Accepted) {
        ConfigMarks marks;
        for (int i = 0; i < oscillatorCount; ++i)
            marks.oscillator.push_back(ButtonState(kFirstOscillator + i) == 1);
        marks.hardware = marksOf(kFirstHardware, layout.hardware.size());
        marks.protection = marksOf(kFirstProtection, layout.protection.size());
        gImage.ConfigWord =
            composeConfigWord(layout, marks, gImage.BlankValue, gDevice.ConfigAndMask);
    }
    UpdateIdWords();
    StatusPanel();
}

}  // namespace tolmak

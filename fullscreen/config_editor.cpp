#include "fullscreen/config_editor.h"

#include "catalogue/config_word.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/box_window.h"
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
constexpr int kFirstHardwareBox = 9;
constexpr int kGroupBoxes = 10;  // a group's box numbers at least, before the next group's
constexpr int kFirstRow = 5;
constexpr int kOscillatorColumn = 6;
constexpr int kHardwareColumn = 17;
constexpr int kProtectionColumn = 38;
// Rows 5 to 12 lie above the push buttons; further hardware boxes go on in the third column,
// below the protection boxes and a blank row.
constexpr int kColumnRows = 8;

struct BoxPlace {
    int row, column;
};

BoxPlace hardwarePlace(std::size_t i, std::size_t protectionCount) {
    if (i < kColumnRows) return {kFirstRow + static_cast<int>(i), kHardwareColumn};
    return {kFirstRow + static_cast<int>(protectionCount) + 1 + static_cast<int>(i - kColumnRows),
            kProtectionColumn};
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
    const ConfigMarks start = marksFromWord(layout, gImage.ConfigWord, gImage.ConfigWord2);
    // The four-value functions' bits as the user steps them.
    std::vector<std::uint16_t> hardwareBits = start.hardwareBits;
    const int oscillatorCount = static_cast<int>(layout.oscillatorCaptions.size());
    const bool flash = layout.oscillator == OscillatorLayout::Flash;
    const bool hasClkout = flash || layout.oscillator == OscillatorLayout::ThreeBit;
    // CLKOUT, the last oscillator box, stands apart, one row below the choices.
    const int lastOscillatorBox = kFirstOscillator + oscillatorCount - 1;
    const int clkoutBox = hasClkout ? lastOscillatorBox : 0;
    const int lastChoice = hasClkout ? lastOscillatorBox - 1 : lastOscillatorBox;
    // The choices that leave no clock output: LP, XT, HS (and EC on the flash parts).
    const int lastClockChoice = kFirstOscillator + (flash ? 3 : 2);
    const int firstHardware = std::max(kFirstHardwareBox, lastOscillatorBox + 1);
    const int firstProtection =
        firstHardware + std::max(kGroupBoxes, static_cast<int>(layout.hardware.size()));
    const int lastHardware = firstHardware + static_cast<int>(layout.hardware.size()) - 1;
    const int lastProtection = firstProtection + static_cast<int>(layout.protection.size()) - 1;

    DialogSpec spec = dialogAt(kDialogWindow, 11, 69, 6, 20, " Config ");
    spec.groups = {{kCancel, kCancel, SpaceRule::Flip, false},
                   {kOk, kOk, SpaceRule::Flip, false},
                   {kFirstOscillator, lastOscillatorBox, SpaceRule::Flip},
                   {firstHardware, lastHardware, SpaceRule::Flip},
                   {firstProtection, lastProtection, SpaceRule::Flip}};
    spec.startFocus = kFirstOscillator;
    auto defineHardware = [&](std::size_t i, int state) {
        const BoxPlace place = hardwarePlace(i, layout.protection.size());
        ButtonDefine(kDialogWindow, firstHardware + static_cast<int>(i), state, place.row,
                     place.column, functionCaption(layout.hardware[i], hardwareBits[i]),
                     kOptionBox);
    };
    spec.build = [&] {
        SetWindowColours(kRed);
        WindowPrint(kDialogWindow, 3, 5, "Oscillator      Hardware             Protection",
                    kPlaceAt);
        SetWindowColours(kBlack);
        ButtonDefine(kDialogWindow, kCancel, 0, 13, 18, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 13, 38, "OK", kPushButton);
        for (int i = 0; i < oscillatorCount; ++i) {
            const int box = kFirstOscillator + i;
            const int row = box == clkoutBox ? kFirstRow + i + 1 : kFirstRow + i;
            ButtonDefine(kDialogWindow, box, start.oscillator[static_cast<std::size_t>(i)] ? 1 : 0,
                         row, kOscillatorColumn,
                         layout.oscillatorCaptions[static_cast<std::size_t>(i)], kOptionBox);
        }
        for (std::size_t i = 0; i < layout.hardware.size(); ++i)
            defineHardware(i, start.hardware[i] ? 1 : 0);
        for (std::size_t i = 0; i < layout.protection.size(); ++i)
            ButtonDefine(kDialogWindow, firstProtection + static_cast<int>(i),
                         start.protection[i] ? 1 : 0, kFirstRow + static_cast<int>(i),
                         kProtectionColumn, layout.protection[i].caption, kOptionBox);
    };
    auto rcChosen = [&] {
        for (int box = lastClockChoice + 1; box <= lastChoice; ++box)
            if (ButtonState(box) == 1) return true;
        return false;
    };
    // The oscillator boxes are one choice; choosing one without a clock output also drops
    // CLKOUT, which on the flash parts goes only with an RC choice. A four-value function steps
    // to its next value.
    spec.onExit = [&](ControlExit exit, int& focus) {
        if (exit != ControlExit::Space) return HookAnswer::NotHandled;
        if (focus >= firstHardware && focus <= lastHardware) {
            const auto i = static_cast<std::size_t>(focus - firstHardware);
            const ConfigFunction& f = layout.hardware[i];
            if (!f.fourValues) return HookAnswer::NotHandled;
            hardwareBits[i] = nextFunctionBits(f, hardwareBits[i]);
            defineHardware(i, functionMarked(f, hardwareBits[i]) ? 1 : 0);
            return HookAnswer::Handled;
        }
        if (flash && focus == clkoutBox && !rcChosen()) return HookAnswer::Handled;
        if (focus < kFirstOscillator || focus > lastChoice) return HookAnswer::NotHandled;
        if (hasClkout && focus <= lastClockChoice && ButtonState(clkoutBox) == 1)
            ButtonToggle(clkoutBox);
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
        marks.hardware = marksOf(firstHardware, layout.hardware.size());
        marks.protection = marksOf(firstProtection, layout.protection.size());
        marks.hardwareBits = hardwareBits;
        const ConfigWords words =
            composeConfigWords(layout, start, marks, {gImage.ConfigWord, gImage.ConfigWord2},
                               gImage.BlankValue, gDevice.ConfigAndMask, gDevice.Config2AndMask);
        gImage.ConfigWord = words.word;
        gImage.ConfigWord2 = words.word2;
    }
    UpdateIdWords();
    StatusPanel();
}

}  // namespace tolmak

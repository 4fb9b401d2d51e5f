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

// The dialog's box numbers, worked out once from the layout.
struct EditorBoxes {
    int oscillatorCount = 0;
    bool flash = false;
    bool hasClkout = false;
    int lastOscillator = 0;
    int clkout = 0;           // CLKOUT, the last oscillator box, one row below the choices
    int lastChoice = 0;       // the last oscillator choice
    int lastClockChoice = 0;  // the last choice that leaves no clock output
    int firstHardware = 0, lastHardware = 0;
    int firstProtection = 0, lastProtection = 0;
};

EditorBoxes editorBoxes(const ConfigLayout& layout) {
    EditorBoxes b;
    b.oscillatorCount = static_cast<int>(layout.oscillatorCaptions.size());
    b.flash = layout.oscillator == OscillatorLayout::Flash;
    b.hasClkout = b.flash || layout.oscillator == OscillatorLayout::ThreeBit;
    b.lastOscillator = kFirstOscillator + b.oscillatorCount - 1;
    b.clkout = b.hasClkout ? b.lastOscillator : 0;
    b.lastChoice = b.hasClkout ? b.lastOscillator - 1 : b.lastOscillator;
    // LP, XT, HS (and EC on the flash parts).
    b.lastClockChoice = kFirstOscillator + (b.flash ? 3 : 2);
    b.firstHardware = std::max(kFirstHardwareBox, b.lastOscillator + 1);
    b.firstProtection =
        b.firstHardware + std::max(kGroupBoxes, static_cast<int>(layout.hardware.size()));
    b.lastHardware = b.firstHardware + static_cast<int>(layout.hardware.size()) - 1;
    b.lastProtection = b.firstProtection + static_cast<int>(layout.protection.size()) - 1;
    return b;
}

class ConfigDialog {
  public:
    ConfigDialog()
        : layout_(configLayout(gDevice)),
          start_(marksFromWord(layout_, gImage.ConfigWord, gImage.ConfigWord2)),
          hardwareBits_(start_.hardwareBits),
          boxes_(editorBoxes(layout_)) {}

    DialogSpec spec() {
        DialogSpec spec = dialogAt(kDialogWindow, 11, 69, 6, 20, " Config ");
        spec.groups = {{kCancel, kCancel, SpaceRule::Flip, false},
                       {kOk, kOk, SpaceRule::Flip, false},
                       {kFirstOscillator, boxes_.lastOscillator, SpaceRule::Flip},
                       {boxes_.firstHardware, boxes_.lastHardware, SpaceRule::Flip},
                       {boxes_.firstProtection, boxes_.lastProtection, SpaceRule::Flip}};
        spec.startFocus = kFirstOscillator;
        spec.build = [this] { build(); };
        spec.onExit = [this](ControlExit exit, int& focus) {
            return exit == ControlExit::Space ? onSpace(focus) : HookAnswer::NotHandled;
        };
        return spec;
    }

    // The words as the boxes now say.
    ConfigWords chosenWords() const {
        ConfigMarks marks;
        marks.oscillator = marksOf(kFirstOscillator, layout_.oscillatorCaptions.size());
        marks.hardware = marksOf(boxes_.firstHardware, layout_.hardware.size());
        marks.protection = marksOf(boxes_.firstProtection, layout_.protection.size());
        marks.hardwareBits = hardwareBits_;
        return composeConfigWords(layout_, start_, marks, {gImage.ConfigWord, gImage.ConfigWord2},
                                  gImage.BlankValue, gDevice.ConfigAndMask, gDevice.Config2AndMask);
    }

  private:
    void build() {
        SetWindowColours(kRed);
        WindowPrint(kDialogWindow, 3, 5, "Oscillator      Hardware             Protection",
                    kPlaceAt);
        SetWindowColours(kBlack);
        ButtonDefine(kDialogWindow, kCancel, 0, 13, 18, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 13, 38, "OK", kPushButton);
        for (int i = 0; i < boxes_.oscillatorCount; ++i) {
            const int box = kFirstOscillator + i;
            const int row = box == boxes_.clkout ? kFirstRow + i + 1 : kFirstRow + i;
            const auto k = static_cast<std::size_t>(i);
            ButtonDefine(kDialogWindow, box, start_.oscillator[k] ? 1 : 0, row, kOscillatorColumn,
                         layout_.oscillatorCaptions[k], kOptionBox);
        }
        for (std::size_t i = 0; i < layout_.hardware.size(); ++i)
            defineHardware(i, start_.hardware[i] ? 1 : 0);
        for (std::size_t i = 0; i < layout_.protection.size(); ++i)
            ButtonDefine(kDialogWindow, boxes_.firstProtection + static_cast<int>(i),
                         start_.protection[i] ? 1 : 0, kFirstRow + static_cast<int>(i),
                         kProtectionColumn, layout_.protection[i].caption, kOptionBox);
    }

    void defineHardware(std::size_t i, int state) {
        const BoxPlace place = hardwarePlace(i, layout_.protection.size());
        ButtonDefine(kDialogWindow, boxes_.firstHardware + static_cast<int>(i), state, place.row,
                     place.column, functionCaption(layout_.hardware[i], hardwareBits_[i]),
                     kOptionBox);
    }

    bool rcChosen() const {
        for (int box = boxes_.lastClockChoice + 1; box <= boxes_.lastChoice; ++box)
            if (ButtonState(box) == 1) return true;
        return false;
    }

    HookAnswer onSpace(int focus) {
        if (focus >= boxes_.firstHardware && focus <= boxes_.lastHardware)
            return stepHardware(static_cast<std::size_t>(focus - boxes_.firstHardware));
        // On the flash parts CLKOUT goes only with an RC choice.
        if (boxes_.flash && focus == boxes_.clkout && !rcChosen()) return HookAnswer::Handled;
        if (focus < kFirstOscillator || focus > boxes_.lastChoice) return HookAnswer::NotHandled;
        chooseOscillator(focus);
        return HookAnswer::Handled;
    }

    // A four-value function steps to its next value; the others flip as any box does.
    HookAnswer stepHardware(std::size_t i) {
        const ConfigFunction& f = layout_.hardware[i];
        if (!f.fourValues) return HookAnswer::NotHandled;
        hardwareBits_[i] = nextFunctionBits(f, hardwareBits_[i]);
        defineHardware(i, functionMarked(f, hardwareBits_[i]) ? 1 : 0);
        return HookAnswer::Handled;
    }

    // The oscillator boxes are one choice; choosing one without a clock output also drops CLKOUT.
    void chooseOscillator(int box) {
        if (boxes_.hasClkout && box <= boxes_.lastClockChoice && ButtonState(boxes_.clkout) == 1)
            ButtonToggle(boxes_.clkout);
        if (ButtonState(box) == 1) return;
        ButtonToggle(box);
        for (int other = kFirstOscillator; other <= boxes_.lastChoice; ++other)
            if (other != box && ButtonState(other) == 1) ButtonToggle(other);
    }

    ConfigLayout layout_;
    ConfigMarks start_;
    // The four-value functions' bits as the user steps them.
    std::vector<std::uint16_t> hardwareBits_;
    EditorBoxes boxes_;
};

}  // namespace

void ConfigEditor() {
    KeyEventsOff keysOff;
    ConfigDialog dialog;
    const DialogSpec spec = dialog.spec();
    SetWindowColours(kBlack);
    if (runDialog(spec) == DialogEnd::Accepted) {
        const ConfigWords words = dialog.chosenWords();
        gImage.ConfigWord = words.word;
        gImage.ConfigWord2 = words.word2;
    }
    UpdateIdWords();
    StatusPanel();
}

}  // namespace tolmak

#include "fullscreen/hardware_setup.h"

#include "fullscreen/box_window.h"
#include "link/line_driver.h"
#include "operations/speed_test.h"
#include "shell_core/hardware_wiring.h"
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
constexpr int kColumnControls = 9;  // eight bit boxes and "Neg"
constexpr int kFirstBitBox = 3;
constexpr int kFirstStatusBox = 48;
constexpr int kStatusNeg = 53;
constexpr int kSpeedTest = 54;
constexpr int kFirstBitRow = 5;
constexpr int kNegRow = 14;
constexpr int kFirstColumn = 6;
constexpr int kColumnStep = 10;
constexpr int kStatusColumn = 56;

constexpr const char* kStatusCaptions[] = {"ERROR ", "SELECT", "PAPER END", "ACK", "BUSY"};

int bitBox(int line, int bit) {
    return kFirstBitBox + line * kColumnControls + bit;
}
int negBox(int line) {
    return bitBox(line, 8);
}
int statusBox(int bit) {
    return kFirstStatusBox + bit - kFirstStatusBit;
}

DialogSpec wiringDialog() {
    DialogSpec spec = dialogAt(kDialogWindow, 5, 75, 5, 22, " Hardware Setup ");
    spec.groups = {{kCancel, kCancel, SpaceRule::Flip, false},
                   {kOk, kOk, SpaceRule::Flip, false},
                   {kSpeedTest, kSpeedTest, SpaceRule::Nothing, false}};
    for (int line = 0; line < kOutputLines; ++line) {
        spec.groups.push_back({bitBox(line, 0), bitBox(line, 7), SpaceRule::Choice});
        spec.groups.push_back({negBox(line), negBox(line), SpaceRule::Flip, false});
    }
    spec.groups.push_back({kFirstStatusBox, statusBox(kLastStatusBit), SpaceRule::Choice});
    spec.groups.push_back({kStatusNeg, kStatusNeg, SpaceRule::Flip, false});
    spec.startFocus = kFirstBitBox;
    return spec;
}

// One column of eight bit boxes and "Neg" for each output line, one of status bits for Data In.
void defineWiringBoxes(const WiringMarks& start) {
    for (int line = 0; line < kOutputLines; ++line) {
        const int column = kFirstColumn + line * kColumnStep;
        const auto i = static_cast<std::size_t>(line);
        for (int bit = 0; bit < 8; ++bit)
            ButtonDefine(kDialogWindow, bitBox(line, bit), start.bit[i] == bit ? 1 : 0,
                         kFirstBitRow + bit, column, "D" + std::to_string(bit), kOptionBox);
        ButtonDefine(kDialogWindow, negBox(line), start.neg[i] ? 1 : 0, kNegRow, column, "Neg",
                     kOptionBox);
    }
    for (int bit = kFirstStatusBit; bit <= kLastStatusBit; ++bit)
        ButtonDefine(kDialogWindow, statusBox(bit), start.dataInBit == bit ? 1 : 0,
                     kFirstBitRow + bit, kStatusColumn, kStatusCaptions[bit - kFirstStatusBit],
                     kOptionBox);
    ButtonDefine(kDialogWindow, kStatusNeg, start.dataInNeg ? 1 : 0, kNegRow, kStatusColumn, "Neg",
                 kOptionBox);
}

// The wiring as the boxes now say.
WiringMarks chosenWiring() {
    WiringMarks marks;
    for (int line = 0; line < kOutputLines; ++line) {
        const auto i = static_cast<std::size_t>(line);
        for (int bit = 0; bit < 8; ++bit)
            if (ButtonState(bitBox(line, bit)) == 1) marks.bit[i] = bit;
        marks.neg[i] = ButtonState(negBox(line)) == 1;
    }
    for (int bit = kFirstStatusBit; bit <= kLastStatusBit; ++bit)
        if (ButtonState(statusBox(bit)) == 1) marks.dataInBit = bit;
    marks.dataInNeg = ButtonState(kStatusNeg) == 1;
    return marks;
}

// The dialog itself; true when it ended with "Speed test" (the wiring shown then applied, as OK
// applies it).
bool runHardwareSetup() {
    KeyEventsOff keysOff;
    bool speedTestAsked = false;
    const WiringMarks start = decodeWiring(gHardware);
    DialogSpec spec = wiringDialog();
    spec.build = [&start] {
        defineWiringBoxes(start);
        ButtonDefine(kDialogWindow, kCancel, 0, 16, 24, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 16, 38, "OK", kPushButton);
        ButtonDefine(kDialogWindow, kSpeedTest, 0, 16, 48, "Speed test", kPushButton);
        SetWindowColours(kRed);
        WindowPrint(kDialogWindow, 3, 6,
                    "OutData   Clock     Vdd       Vpp       Vpp1       Data In", kPlaceAt);
        SetWindowColours(kBlack);
    };
    // Enter or Space on "Speed test" ends the dialog as OK does, and the check runs after it.
    spec.onExit = [&speedTestAsked](ControlExit exit, int& focus) {
        if (focus != kSpeedTest || (exit != ControlExit::Enter && exit != ControlExit::Space))
            return HookAnswer::NotHandled;
        speedTestAsked = true;
        return HookAnswer::Accept;
    };
    SetWindowColours(kBlack);
    if (runDialog(spec) == DialogEnd::Accepted) applyWiring(chosenWiring(), gHardware);
    return speedTestAsked;
}

}  // namespace

void HardwareSetupDialog() {
    if (!runHardwareSetup()) return;
    // The check reads the current device in the socket with the wiring just set; a measured
    // result goes into the settings file at once.
    ComposeLineStates();
    if (SpeedTest() != OpResult::Ok) return;
    if (const WriteOutcome written = saveSettingsFile(); !written)
        MessageBox(kBoxError, kModeOk,
                   "The settings file cannot be written:", written.failure.text(), "");
}

}  // namespace tolmak

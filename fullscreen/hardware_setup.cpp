#include "fullscreen/hardware_setup.h"

#include "fullscreen/box_window.h"
#include "link/line_driver.h"
#include "operations/speed_test.h"
#include "platform/printer_port.h"
#include "shell_core/gpio_pins.h"
#include "shell_core/hardware_wiring.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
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
// The pin map's field takes a number below the boxes: fields are numbered 1 to 40 only.
constexpr int kPinsField = 3;
constexpr int kFirstBitBox = 4;
constexpr int kFirstStatusBox = 49;
constexpr int kStatusNeg = 54;
constexpr int kSpeedTest = 55;
constexpr int kFirstBitRow = 5;
constexpr int kNegRow = 14;
constexpr int kFirstColumn = 6;
constexpr int kColumnStep = 10;
constexpr int kStatusColumn = 56;
// The backend line above the columns and the pin map's line between "Neg" and the buttons.
constexpr int kBackendRow = 2;
constexpr int kPinsRow = 15;
constexpr int kPinsWidth = 60;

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

DialogSpec wiringDialog(bool withPins) {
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
    if (withPins) spec.groups.push_back({kPinsField, kPinsField, SpaceRule::Nothing, false});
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
    // A programmer on GPIO lines also needs the pin map: which line of the chip is which.
    const bool withPins = portIsGpio(gHardware.LptPort);
    DialogSpec spec = wiringDialog(withPins);
    spec.build = [&start, withPins] {
        defineWiringBoxes(start);
        ButtonDefine(kDialogWindow, kCancel, 0, 16, 24, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 16, 38, "OK", kPushButton);
        ButtonDefine(kDialogWindow, kSpeedTest, 0, 16, 48, "Speed test", kPushButton);
        SetWindowColours(kRed);
        WindowPrint(kDialogWindow, 3, 6,
                    "OutData   Clock     Vdd       Vpp       Vpp1       Data In", kPlaceAt);
        SetWindowColours(kBlack);
        WindowPrint(kDialogWindow, kBackendRow, kFirstColumn, portBackendText(gHardware.LptPort),
                    kPlaceAt);
        if (withPins) {
            FieldColours(kLightGrey, kBlack);
            FieldDefine(kDialogWindow, kPinsField, gSettings.GpioPins, kPinsRow, kFirstColumn,
                        kPinsWidth, kPinsWidth, "Pins:", kClassNoSpace);
        }
    };
    // Enter or Space on "Speed test" ends the dialog as OK does, and the check runs after it.
    spec.onExit = [&speedTestAsked, withPins](ControlExit exit, int& focus) {
        // OK (Enter anywhere but on Cancel) and "Speed test" take only a pin map that can be read.
        const bool accepting = (exit == ControlExit::Enter && focus != kCancel) ||
                               (exit == ControlExit::Space && focus == kSpeedTest);
        if (withPins && accepting) {
            std::string problem;
            if (!parseGpioPins(FieldValue(kPinsField), problem)) {
                MessageBox(kBoxError, kModeOk, "The pin map cannot be read:", problem, "");
                focus = kPinsField;
                return HookAnswer::Handled;
            }
        }
        if (focus != kSpeedTest || (exit != ControlExit::Enter && exit != ControlExit::Space))
            return HookAnswer::NotHandled;
        speedTestAsked = true;
        return HookAnswer::Accept;
    };
    SetWindowColours(kBlack);
    if (runDialog(spec) != DialogEnd::Accepted) return false;
    applyWiring(chosenWiring(), gHardware);
    std::string problem;
    // The hook let no unreadable map through; should another way out do so, the map stays.
    const auto map = withPins ? parseGpioPins(FieldValue(kPinsField), problem) : std::nullopt;
    if (map) {
        const std::string pins = gpioPinsText(*map);
        if (pins != gSettings.GpioPins || printerPortAt(gHardware.LptPort) == nullptr) {
            gSettings.GpioPins = pins;
            reopenGpioPort(gHardware.LptPort);
        }
    }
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

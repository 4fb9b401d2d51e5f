#include "fullscreen/buffer_views.h"

#include <algorithm>

#include "catalogue/device_descriptor.h"
#include "fullscreen/box_window.h"
#include "fullscreen/view_state.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "platform/keyboard_bios.h"
#include "platform/text_case.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tui/controls.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

constexpr int kWordsPerLine = 8;
constexpr int kBytesPerLine = 16;
constexpr int kFirstViewRow = 2;
constexpr int kViewColumn = 4;
// The longest line of each view: blanks this wide clear a line that is shown empty.
constexpr std::size_t kProgramLineWidth = 6 + kWordsPerLine * 5 + kWordsPerLine;
constexpr std::size_t kDataLineWidth = 4 + kBytesPerLine * 3;
constexpr int kFirstPrintable = 33;
constexpr int kLastPrintable = 126;
constexpr int kAlternateColour = kBrown;

constexpr int kEditWindow = 7;
constexpr int kCancelButton = 1;
constexpr int kOkButton = 2;
constexpr int kFirstField = 3;
constexpr int kFieldWidth = 5;

// The title on the EEPROM window's frame while it is open.
std::string gDataTitleShown;

int wordDigits() {
    return isTwelveBitFamily(gDevice.Family) ? 3 : 4;
}

std::string viewTitle(const std::string& title, const std::string& empty) {
    return title.empty() ? empty : " " + upperCase(title) + " ";
}

// Colours of line i: alternating when the Colours setting is on.
void lineColours(int i) {
    SetWindowColours(gSettings.Colours == 1 && i % 2 == 1 ? kAlternateColour : kBlack);
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

void drawProgramLines() {
    SetWindowColours(kBlack);
    for (int i = 0; i < kProgramViewLines; ++i) {
        lineColours(i);
        WindowPrint(kProgramViewWindow, kFirstViewRow + i, kViewColumn,
                    padded(programViewLine(i), kProgramLineWidth), kPlaceAt);
    }
}

void drawDataLines() {
    SetWindowColours(kBlack);
    for (int k = 0; k < kDataViewLines; ++k) {
        lineColours(k);
        WindowPrint(kDataViewWindow, kFirstViewRow + k, kViewColumn,
                    padded(dataViewLine(k), kDataLineWidth), kPlaceAt);
    }
}

struct FieldSpec {
    std::string label;
    std::string text;
    int row, column, maxLength;
};

// Three hexadecimal digits address 4096 words; a larger program memory needs four.
constexpr int kThreeDigitWords = 4096;

int programAddressDigits() {
    return gDevice.ProgramSize > kThreeDigitWords ? 4 : 3;
}

void defineEditFields(int kind, int address, int value) {
    std::vector<FieldSpec> fields;
    const int digits = kind == kEditDataKind ? 3 : programAddressDigits();
    switch (kind) {
        case kEditProgramKind:
        case kEditDataKind:
            fields = {{"Address:", FormatHex(address, digits), 4, 8, digits},
                      kind == kEditProgramKind
                          ? FieldSpec{"Data   :", FormatHex(value, 4), 6, 8, 4}
                          : FieldSpec{"Data   :", FormatHex(value, 2), 6, 8, 2}};
            break;
        case kFillProgramKind:
            fields = {{"Start Address:", FormatHex(0, digits), 3, 5, digits},
                      {"End Address  :", FormatHex(0, digits), 5, 5, digits},
                      {"Data         :", FormatHex(gImage.BlankValue, 4), 7, 5, 4}};
            break;
        default:
            fields = {{"Start Address:", "00", 3, 5, 2},
                      {"End Address  :", "00", 5, 5, 2},
                      {"Data         :", "FF", 7, 5, 2}};
            break;
    }
    int control = kFirstField;
    for (const FieldSpec& f : fields)
        FieldDefine(kEditWindow, control++, f.text, f.row, f.column, kFieldWidth, f.maxLength,
                    f.label, kClassAnyUpper);
}

// Insert and Home for the control that gets the focus next: the insert state, the cursor on the
// first character. Keys already typed ahead into the key buffer stay behind them, not lost.
void stuffInsertHome() {
    const std::vector<std::uint16_t> ahead = keyBufferWords();
    StuffKeys(kKeyInsert + kKeyHome);
    std::vector<std::uint16_t> words = keyBufferWords();
    words.insert(words.end(), ahead.begin(), ahead.end());
    stuffKeyBuffer(words);
}

// Tells the user why nothing was stored: the address lies past the device's memory.
void refuseAddress(int address, const std::string& memory) {
    MessageBox(kBoxError, kModeOk, "Address " + FormatHex(address, 4) + " lies past the end",
               "of the " + memory + ";", "nothing was changed.");
}

// The last address of the device's memory; never past the image buffer.
int lastProgramAddress() {
    return std::min<int>(gDevice.ProgramSize, kProgramMemoryWords) - 1;
}
int lastDataAddress() {
    return std::min<int>(gDevice.DataSize, kDataMemoryBytes) - 1;
}

}  // namespace

std::string programViewLine(int i) {
    const int a = (gViews.ProgViewTop + i) * kWordsPerLine;
    if (a < 0 || a + kWordsPerLine - 1 >= gDevice.ProgramSize) return "";
    std::string words = FormatHex(a, 4) + ": ";
    std::string characters;
    for (int k = 0; k < kWordsPerLine; ++k) {
        const std::uint16_t word = GetProgramWord(a + k);
        words += FormatHex(word, wordDigits()) + " ";
        const int low = word & 0xFF;
        characters +=
            low >= kFirstPrintable && low <= kLastPrintable ? static_cast<char>(low) : '.';
    }
    return words + characters;
}

std::string dataViewLine(int k) {
    const int b = (gViews.DataViewTop + k) * kBytesPerLine;
    std::string line = FormatHex(b, 2) + ": ";
    for (int j = 0; j < kBytesPerLine; ++j) line += FormatHex(GetDataByte(b + j), 2) + " ";
    return line;
}

namespace text {

void ShowProgramView(int mode) {
    if (gSettings.ShowProgWindow == 1) {
        if (mode != 1 || !gViews.ProgViewOpen) {
            if (gViews.ProgViewOpen) WindowClose(kProgramViewWindow);
            SetWindowColours(kBlack);
            WindowDefine(kProgramViewWindow, 2, 60, 3, 15,
                         viewTitle(gImage.ProgramTitle, " Program Data "), 1, kFrameSingle);
            WindowOpen(kProgramViewWindow);
            gViews.ProgViewOpen = true;
        }
        drawProgramLines();
    } else if (gViews.ProgViewOpen) {
        WindowClose(kProgramViewWindow);
        gViews.ProgViewOpen = false;
    }
    ShowDataView();
}

void ShowDataView() {
    if (gSettings.ShowDataWindow == 1 && gDevice.DataSize > 0) {
        // The title is drawn with the frame: a data file loaded or the image cleared since the
        // window opened needs the window opened afresh, or the old name stays on the frame.
        const std::string title = viewTitle(gImage.DataTitle, " EE Data ");
        if (gViews.DataViewOpen && title != gDataTitleShown) {
            WindowClose(kDataViewWindow);
            gViews.DataViewOpen = false;
        }
        if (!gViews.DataViewOpen) {
            SetWindowColours(kBlack);
            WindowDefine(kDataViewWindow, 3, 59, 17, 22, title, 0, kFrameSingle);
            WindowOpen(kDataViewWindow);
            gViews.DataViewOpen = true;
            gDataTitleShown = title;
        }
        drawDataLines();
    } else if (gViews.DataViewOpen) {
        WindowClose(kDataViewWindow);
        gViews.DataViewOpen = false;
    }
}

}  // namespace text

void ProgramPageDown() {
    const int beyond = (gDevice.ProgramSize - gViews.ProgViewTop * kWordsPerLine) / kWordsPerLine -
                       kProgramViewLines;
    // A device shorter than one page has nothing beyond it; the view never moves above line 0.
    if (beyond > 0) gViews.ProgViewTop += beyond > kProgramViewLines ? kProgramViewLines : beyond;
    ShowProgramView(1);
}

void ProgramPageUp() {
    gViews.ProgViewTop = std::max(0, gViews.ProgViewTop - kProgramViewLines);
    ShowProgramView(1);
}

void DataPageDown() {
    if (!(gViews.DataViewTop / kDataViewLines >= gDevice.DataSize / 64 - 1))
        gViews.DataViewTop += kDataViewLines;
    ShowProgramView(1);
}

void DataPageUp() {
    if (gViews.DataViewTop > 3) gViews.DataViewTop -= kDataViewLines;
    ShowProgramView(1);
}

EditValueResult EditValueDialog(const std::string& title, int kind, int address, int value,
                                int focus) {
    KeyEventsOff keysOff;
    SetWindowColours(kBlack);
    WindowDefine(kEditWindow, 28, 55, 8, 18, " " + title + " ", 1, kFrameDouble);
    WindowOpen(kEditWindow);
    ButtonDefine(kEditWindow, kCancelButton, 0, 9, 5, "Cancel", kPushButton);
    ButtonDefine(kEditWindow, kOkButton, 1, 9, 19, "OK", kPushButton);
    FieldColours(kLightGrey, kBlack);
    defineEditFields(kind, address, value);
    const int last = kind == kEditProgramKind || kind == kEditDataKind ? 4 : 5;

    stuffInsertHome();
    EditValueResult result;
    for (;;) {
        ControlRun(focus);
        switch (ControlResult(2)) {
            case kExitEnter:
                if (ButtonState(kOkButton) == 1) {
                    result.cancelled = false;
                    result.first = ParseHex(FieldValue(kFirstField));
                    result.second = ParseHex(FieldValue(kFirstField + 1));
                    result.value = ParseHex(FieldValue(last));
                }
                WindowClose(kEditWindow);
                return result;
            case kExitEsc:
                WindowClose(kEditWindow);
                return result;
            case kExitTab:
            case kExitUp:
            case kExitDown:
                stuffInsertHome();
                if (focus == kCancelButton || focus == last) {
                    ButtonToggle(kOkButton);
                    ButtonToggle(kCancelButton);
                }
                focus = focus >= last ? kCancelButton : focus + 1;
                break;
            default:
                break;
        }
    }
}

void EditProgram() {
    int address = 0;
    int focus = kFirstField;
    for (;;) {
        const EditValueResult r = EditValueDialog("Edit Program", kEditProgramKind, address,
                                                  GetProgramWord(address), focus);
        if (r.cancelled) return;
        if (r.first > lastProgramAddress()) {
            refuseAddress(r.first, "program memory");
            focus = kFirstField;
            continue;
        }
        SetProgramWord(r.first, static_cast<std::uint16_t>(r.value));
        // After the last word the dialog stays on it: the address past the part would not even
        // fit the field on a part of 4096 words, and would show as 000.
        address = std::min(r.first + 1, lastProgramAddress());
        focus = kFirstField + 1;
    }
}

void EditData() {
    int address = 0;
    int focus = kFirstField;
    for (;;) {
        const EditValueResult r =
            EditValueDialog("Edit Data", kEditDataKind, address, GetDataByte(address), focus);
        if (r.cancelled) return;
        if (r.first > lastDataAddress()) {
            refuseAddress(r.first, "EEPROM data");
            focus = kFirstField;
            continue;
        }
        SetDataByte(r.first, static_cast<std::uint16_t>(r.value));
        gImage.DataPresent = true;
        address = std::min(r.first + 1, lastDataAddress());
        focus = kFirstField + 1;
    }
}

void FillProgram() {
    const EditValueResult r = EditValueDialog("Fill Program", kFillProgramKind, 0, 0, kFirstField);
    if (r.cancelled) return;
    if (r.first <= r.second && r.second > lastProgramAddress()) {
        refuseAddress(r.second, "program memory");
        return;
    }
    for (int a = r.first; a <= r.second; ++a)
        SetProgramWord(a, static_cast<std::uint16_t>(r.value));
}

void FillData() {
    const EditValueResult r = EditValueDialog("Fill Data", kFillDataKind, 0, 0, kFirstField);
    if (r.cancelled) return;
    if (r.first <= r.second && r.second > lastDataAddress()) {
        refuseAddress(r.second, "EEPROM data");
        return;
    }
    for (int a = r.first; a <= r.second; ++a) SetDataByte(a, static_cast<std::uint16_t>(r.value));
    gImage.DataPresent = true;
}

}  // namespace tolmak

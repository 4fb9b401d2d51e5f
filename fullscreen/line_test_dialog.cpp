#include "fullscreen/line_test_dialog.h"

#include "fullscreen/box_window.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

constexpr int kLeft = 5, kRight = 75, kTop = 5, kBottom = 20;
constexpr int kTextColumn = 3;
constexpr int kTitleRow = 3;
constexpr int kFirstTextRow = 5;
constexpr int kTextRows = 5;
constexpr int kDataInRow = 11;
constexpr int kBoardRow = 12;
constexpr int kKeysRow = 14;
constexpr std::size_t kTextWidth = kRight - kLeft - 3;

}  // namespace

LineTestScreen::LineTestScreen() {
    if (!session_.ready()) return;
    SetWindowColours(kBlack);
    WindowDefine(kDialogWindow, kLeft, kRight, kTop, kBottom, " Test Lines ", 1, kFrameDouble);
    WindowOpen(kDialogWindow);
    open_ = true;
    draw();
}

LineTestScreen::~LineTestScreen() {
    if (open_) WindowClose(kDialogWindow);
}

void LineTestScreen::printRow(int row, const std::string& text) {
    std::string padded = text.substr(0, kTextWidth);
    padded.resize(kTextWidth, ' ');
    WindowPrint(kDialogWindow, row, kTextColumn, padded, kPlaceAt);
}

void LineTestScreen::draw() {
    const std::vector<std::string> texts = session_.texts();
    SetWindowColours(kRed);
    printRow(kTitleRow, "Step " + std::to_string(session_.stop() + 1) + " of " +
                            std::to_string(lineTestStops().size()) + ": " + texts.front());
    SetWindowColours(kBlack);
    for (int i = 0; i < kTextRows; ++i) {
        const auto at = static_cast<std::size_t>(i) + 1;
        printRow(kFirstTextRow + i, at < texts.size() ? texts[at] : "");
    }
    printRow(kKeysRow, std::string(session_.atLastStop() ? "Enter: end" : "Enter: next step") +
                           "   Space: on/off   Esc: end");
    refresh();
}

void LineTestScreen::refresh() {
    printRow(kDataInRow, dataInText(gHardware, session_.readStatus()));
    printRow(kBoardRow, simulatedBoardText());
}

bool LineTestScreen::handle(const std::string& key) {
    if (key == kKeyEsc) return false;
    if (key == kKeyEnter) {
        if (!session_.next()) return false;
        draw();
    } else if (key == kKeySpace) {
        session_.toggle();
        draw();
    }
    return true;
}

void LineTestDialog() {
    KeyEventsOff keysOff;
    LineTestScreen screen;
    if (!screen.ready()) return;
    for (;;) {
        // A read without a key waits for the next tick, so the data-in line is shown live
        // without spinning.
        screen.refresh();
        const std::string key = readKey();
        if (!key.empty() && !screen.handle(key)) break;
    }
}

}  // namespace tolmak

#include "tui/controls.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "tui/keyboard.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

std::array<ControlEntry, kControlCount + 1> ControlTable;
std::array<ButtonRecord, kButtonCount + 1> Buttons;
std::array<FieldRecord, kFieldCount + 1> Fields;

namespace {

constexpr int kUnderlineFirst = 6, kUnderlineLast = 7;
constexpr int kBlockFirst = 0, kBlockLast = 7;
constexpr int kResultRan = 2;

int gRunResult = 0;
int gExitCode = 0;

ButtonRecord* button(int n) {
    if (n < 1 || n > kButtonCount) return nullptr;
    return &Buttons[static_cast<std::size_t>(n)];
}

FieldRecord* field(int n) {
    if (n < 1 || n > kFieldCount) return nullptr;
    return &Fields[static_cast<std::size_t>(n)];
}

ControlEntry* entry(int n) {
    if (n < 1 || n > kControlCount) return nullptr;
    return &ControlTable[static_cast<std::size_t>(n)];
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// What a field's character class takes: a kind of character and some others besides, whether it
// upper-cases, and the two rules of the number classes.
enum class Takes { Anything, Letters, Digits, AllButSpace };
struct CharacterClass {
    int number;
    bool upper;
    Takes takes;
    std::string_view alsoTakes = {};
    bool minusInFront = false;  // "-" puts one minus sign in front of the text
    bool onePoint = false;      // "." is taken once
};
constexpr CharacterClass kCharacterClasses[] = {
    {kClassAny, false, Takes::Anything},
    {kClassAnyUpper, true, Takes::Anything},
    {kClassLetters, false, Takes::Letters, " "},
    {kClassLettersUpper, true, Takes::Letters, " "},
    {kClassInteger, false, Takes::Digits, {}, true},
    {kClassDecimal, false, Takes::Digits, {}, true, true},
    {kClassDigitsMinus, false, Takes::Digits, "-"},
    {kClassDate, false, Takes::Digits, "/"},
    {kClassPhone, false, Takes::Digits, "-()"},
    {kClassNoSpace, false, Takes::AllButSpace},
    {kClassNoSpaceUpper, true, Takes::AllButSpace},
    {kClassLettersOnly, false, Takes::Letters},
    {kClassLettersOnlyUpper, true, Takes::Letters},
};

const CharacterClass* classOf(int number) {
    for (const CharacterClass& c : kCharacterClasses)
        if (c.number == number) return &c;
    return nullptr;
}

bool knownClass(int number) {
    return classOf(number) != nullptr;
}

bool takes(const CharacterClass& c, char ch) {
    if (c.alsoTakes.find(ch) != std::string_view::npos) return true;
    switch (c.takes) {
        case Takes::Anything:
            return true;
        case Takes::Letters:
            return isLetter(ch);
        case Takes::Digits:
            return isDigit(ch);
        case Takes::AllButSpace:
            return ch != ' ';
    }
    return false;
}

void drawPushButton(const ButtonRecord& b) {
    const WindowPaletteRecord& p = WindowPalette;
    const int bracketFg = b.state == 1 ? p.highlightForeground : p.textForeground;
    printAt(b.row, b.column, "< " + std::string(b.caption.size(), ' ') + " >", bracketFg,
            p.textBackground);
    printAt(b.row, b.column + 2, trimTrailing(b.caption), p.textForeground, p.textBackground);
}

void drawOptionBox(const ButtonRecord& b) {
    const std::string box = b.state == 1 ? std::string("(") + static_cast<char>(kCharDiamond) + ") "
                                         : std::string("( ) ");
    printAt(b.row, b.column, box + b.caption, WindowPalette.textForeground,
            WindowPalette.textBackground);
}

// The exit code of a key on any control, or 0.
int commonExitCode(const std::string& key) {
    if (key == kKeyEnter) return kExitEnter;
    if (key == kKeyEsc) return kExitEsc;
    if (key == kKeyTab) return kExitTab;
    if (key == kKeyShiftTab) return kExitShiftTab;
    if (key == kKeyUp) return kExitUp;
    if (key == kKeyDown) return kExitDown;
    if (key == kKeyPageUp) return kExitPageUp;
    if (key == kKeyPageDown) return kExitPageDown;
    if (key.size() == 2 && key[0] == '\0') {
        const auto scan = static_cast<unsigned char>(key[1]);
        if (scan >= 59 && scan <= 68) return kExitF1 + (scan - 59);
    }
    return 0;
}

int buttonExitCode(const std::string& key) {
    if (const int code = commonExitCode(key)) return code;
    if (key == kKeySpace) return kExitSpace;
    if (key == kKeyLeft) return kExitLeft;
    if (key == kKeyRight) return kExitRight;
    if (key == kKeyEnd) return kExitEnd;
    return 0;
}

// A key read while Ctrl is held is not handled, except the extended keys that only exist with
// Ctrl (Ctrl+End), which could otherwise never be used.
bool ignoredForCtrl(const std::string& key) {
    return ShiftKeyDown(kShiftBitCtrl) && key.size() == 1;
}

void finishRun(int exitCode) {
    gRunResult = kResultRan;
    gExitCode = exitCode;
    showCursor(false);
}

void runButton(int control) {
    const ControlEntry* e = entry(control);
    const ButtonRecord* b = button(control);
    if (e != nullptr && e->kind == kKindButton && b != nullptr) {
        if (b->type == kPushButton) {
            placeCursor(b->row, b->column + 2);
            showCursor(true);
        } else if (b->type == kOptionBox) {
            placeCursor(b->row, b->column + 1);
            showCursor(true);
        }
    }
    for (;;) {
        const std::string key = readKey();
        if (key.empty() || ignoredForCtrl(key)) continue;
        if (const int code = buttonExitCode(key)) {
            finishRun(code);
            return;
        }
    }
}

// The edit buffer of a field while it runs: the text, the first visible character (1-based) and
// the cursor's offset within the field.
struct FieldEdit {
    FieldRecord& f;
    std::string buffer;
    int first = 1;
    int offset = 0;
    bool insert = true;

    int length() const { return static_cast<int>(buffer.size()); }
    int position() const { return first + offset; }

    void toEnd() {
        if (length() >= f.width) {
            first = length() - f.width + 2;
            offset = f.width - 1;
        } else {
            first = 1;
            offset = length();
        }
    }

    void advance() {
        if (offset + 1 < f.width)
            ++offset;
        else
            ++first;
    }

    void draw() const {
        std::string shown;
        if (first - 1 < length())
            shown = buffer.substr(static_cast<std::size_t>(first - 1),
                                  static_cast<std::size_t>(f.width));
        shown.resize(static_cast<std::size_t>(std::max(f.width, 0)), ' ');
        printAt(f.row, f.textColumn, shown, WindowPalette.fieldForeground,
                WindowPalette.fieldBackground);
        placeCursor(f.row, f.textColumn + offset);
    }

    void type(char ch) {
        const auto at = static_cast<std::size_t>(position() - 1);
        if (insert) {
            if (length() >= f.maxLength) return;
            buffer.insert(at, 1, ch);
            advance();
        } else {
            if (position() > f.maxLength) return;
            if (position() <= length())
                buffer[at] = ch;
            else
                buffer.push_back(ch);
            advance();
        }
    }

    void backspace() {
        if (position() <= 1) return;
        buffer.erase(static_cast<std::size_t>(position() - 2), 1);
        if ((offset == 1 && first > 1) || offset == 0)
            --first;
        else
            --offset;
    }
    void deleteAtCursor() {
        if (position() <= length()) buffer.erase(static_cast<std::size_t>(position() - 1), 1);
    }
    void left() {
        if (offset > 0)
            --offset;
        else if (first > 1)
            --first;
    }
    void right() {
        if (position() <= length()) advance();
    }
    void home() {
        first = 1;
        offset = 0;
    }
    void clear() {
        buffer.clear();
        home();
    }
    void toggleInsert() {
        insert = !insert;
        if (insert)
            setCursorLines(kUnderlineFirst, kUnderlineLast);
        else
            setCursorLines(kBlockFirst, kBlockLast);
    }
    // A character, as the field's character class takes it.
    void character(char ch) {
        if (!knownClass(f.characterClass)) f.characterClass = kClassAny;
        const FieldKeyAction action = fieldKeyAction(f.characterClass, ch, buffer, f.maxLength);
        if (action.kind == FieldKeyAction::Kind::Type) {
            type(action.ch);
        } else if (action.kind == FieldKeyAction::Kind::MinusInFront) {
            buffer.insert(0, 1, '-');
            advance();
        }
    }

    void key(const std::string& k) {
        using Edit = void (FieldEdit::*)();
        static const std::pair<std::string, Edit> kEdits[] = {
            {kKeyBackspace, &FieldEdit::backspace}, {kKeyDelete, &FieldEdit::deleteAtCursor},
            {kKeyLeft, &FieldEdit::left},           {kKeyRight, &FieldEdit::right},
            {kKeyHome, &FieldEdit::home},           {kKeyEnd, &FieldEdit::toEnd},
            {kKeyCtrlEnd, &FieldEdit::clear},       {kKeyInsert, &FieldEdit::toggleInsert},
        };
        for (const auto& [name, edit] : kEdits) {
            if (k == name) return (this->*edit)();
        }
        if (k.size() == 1) character(k[0]);
    }
};

void runField(int control) {
    FieldRecord* f = field(control);
    FieldEdit edit{*f, f->text};
    setCursorLines(kUnderlineFirst, kUnderlineLast);
    edit.toEnd();
    showCursor(true);
    edit.draw();
    for (;;) {
        const std::string key = readKey();
        if (key.empty() || ignoredForCtrl(key)) continue;
        if (const int code = commonExitCode(key)) {
            f->text = edit.buffer;
            finishRun(code);
            return;
        }
        edit.key(key);
        edit.draw();
    }
}

}  // namespace

FieldKeyAction fieldKeyAction(int characterClass, char ch, const std::string& text, int maxLength) {
    using Kind = FieldKeyAction::Kind;
    const CharacterClass* c = classOf(characterClass);
    // A class the toolkit does not know takes every character as it is.
    if (c == nullptr) return {Kind::Type, ch};
    if (c->upper) ch = upperCase(ch);
    const FieldKeyAction refuse{Kind::Refuse, 0};
    if (ch == '-' && c->minusInFront) {
        const bool fits = static_cast<int>(text.size()) < maxLength;
        if ((text.empty() || text[0] != '-') && fits) return {Kind::MinusInFront, '-'};
        return refuse;
    }
    if (ch == '.' && c->onePoint)
        return text.find('.') == std::string::npos ? FieldKeyAction{Kind::Type, ch} : refuse;
    return takes(*c, ch) ? FieldKeyAction{Kind::Type, ch} : refuse;
}

void ButtonDefine(int window, int buttonNumber, int state, int row, int column,
                  const std::string& caption, int type) {
    const WindowRecord* w = windowRecord(window);
    ButtonRecord* b = button(buttonNumber);
    ControlEntry* e = entry(buttonNumber);
    if (w == nullptr || b == nullptr || e == nullptr) return;
    b->row = w->top + row - 1;
    b->column = w->left + column - 1;
    b->type = type;
    b->caption = caption.substr(0, kCaptionLength);
    b->state = state;
    const int captionLength = static_cast<int>(trimTrailing(b->caption).size());
    switch (type) {
        case kPushButton:
            drawPushButton(*b);
            *e = {b->row, b->column, b->column + captionLength + 2, kKindButton};
            break;
        case kOptionBox:
            drawOptionBox(*b);
            *e = {b->row, b->column, b->column + 2, kKindButton};
            break;
        default:
            // A key receiver draws nothing; its table entry keeps the state argument as its end.
            *e = {b->row, b->column, state, kKindButton};
            break;
    }
}

void ButtonToggle(int buttonNumber) {
    ButtonRecord* b = button(buttonNumber);
    if (b == nullptr) return;
    if (b->type == kPushButton) {
        b->state = b->state == 1 ? 0 : 1;
        drawPushButton(*b);
    } else if (b->type == kOptionBox) {
        b->state = b->state == 1 ? 0 : 1;
        drawOptionBox(*b);
    }
}

int ButtonState(int buttonNumber) {
    const ButtonRecord* b = button(buttonNumber);
    return b == nullptr ? 0 : b->state;
}

void SetButtonState(int buttonNumber, int state) {
    if (ButtonRecord* b = button(buttonNumber)) b->state = state;
}

void FieldDefine(int window, int fieldNumber, const std::string& text, int row, int column,
                 int width, int maxLength, const std::string& label, int characterClass) {
    const WindowRecord* w = windowRecord(window);
    FieldRecord* f = field(fieldNumber);
    ControlEntry* e = entry(fieldNumber);
    if (w == nullptr || f == nullptr || e == nullptr) return;
    f->row = w->top + row - 1;
    f->column = w->left + column - 1;
    f->width = width;
    f->maxLength = maxLength;
    f->characterClass = characterClass;
    f->label = label.substr(0, kCaptionLength);
    f->text = text;
    const std::string shownLabel = trimTrailing(f->label);
    f->textColumn = f->column + static_cast<int>(shownLabel.size()) + 1;
    *e = {f->row, f->textColumn, f->textColumn + width - 1, kKindField};
    printAt(f->row, f->column, shownLabel, WindowPalette.textForeground,
            WindowPalette.textBackground);
    std::string shown = text.substr(0, static_cast<std::size_t>(std::max(width, 0)));
    shown.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    printAt(f->row, f->textColumn, shown, WindowPalette.fieldForeground,
            WindowPalette.fieldBackground);
}

std::string FieldValue(int fieldNumber) {
    const FieldRecord* f = field(fieldNumber);
    return f == nullptr ? std::string() : f->text;
}

void ControlRun(int control) {
    if (control < 1) return;
    const ControlEntry* e = entry(control);
    if (e != nullptr && e->kind == kKindField && field(control) != nullptr)
        runField(control);
    else
        runButton(control);
}

int ControlResult(int query) {
    if (query == 0) return gRunResult;
    if (query == 2) return gExitCode;
    return 0;
}

void resetControls() {
    ControlTable = {};
    Buttons = {};
    Fields = {};
    gRunResult = 0;
    gExitCode = 0;
}

}  // namespace tolmak

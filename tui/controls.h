#pragma once
// Dialog controls inside windows: push buttons, option boxes, invisible key receivers and
// labelled edit fields. Buttons and fields share one numbering per dialog; the dialog runs one
// control at a time with ControlRun and decides by the exit key (ControlResult) what follows.
#include <array>
#include <string>

namespace tolmak {

inline constexpr int kControlCount = 100;
inline constexpr int kButtonCount = 60;
inline constexpr int kFieldCount = 40;
inline constexpr int kCaptionLength = 35;

// Button types.
inline constexpr int kPushButton = 1;
inline constexpr int kOptionBox = 2;
inline constexpr int kKeyReceiver = 6;

// Control kinds of the control table.
inline constexpr int kKindButton = 1;
inline constexpr int kKindField = 2;

// The exit codes by which ControlRun reports the key that ended it.
inline constexpr int kExitEnter = 1;
inline constexpr int kExitEsc = 2;
inline constexpr int kExitTab = 3;
inline constexpr int kExitShiftTab = 4;
inline constexpr int kExitUp = 5;
inline constexpr int kExitDown = 6;
inline constexpr int kExitSpace = 7;
inline constexpr int kExitLeft = 8;
inline constexpr int kExitRight = 9;
inline constexpr int kExitF1 = 11;  // F1 to F10 are 11 to 20
inline constexpr int kExitEnd = 22;
inline constexpr int kExitPageUp = 23;
inline constexpr int kExitPageDown = 24;

// Character classes of edit fields.
inline constexpr int kClassAny = 1;
inline constexpr int kClassAnyUpper = 10;
inline constexpr int kClassLetters = 2;
inline constexpr int kClassLettersUpper = 20;
inline constexpr int kClassInteger = 3;
inline constexpr int kClassDecimal = 4;
inline constexpr int kClassDigitsMinus = 5;
inline constexpr int kClassDate = 6;
inline constexpr int kClassPhone = 7;
inline constexpr int kClassNoSpace = 100;
inline constexpr int kClassNoSpaceUpper = 110;
inline constexpr int kClassLettersOnly = 200;
inline constexpr int kClassLettersOnlyUpper = 220;

struct ControlEntry {
    int row = 0;
    int firstColumn = 0;
    int lastColumn = 0;
    int kind = 0;  // 0 never defined
};

struct ButtonRecord {
    int row = 0;     // screen row
    int column = 0;  // screen column
    int type = 0;
    std::string caption;  // at most 35 characters
    int state = 0;
};

struct FieldRecord {
    int row = 0;     // screen row
    int column = 0;  // screen column of the label
    int width = 0;
    int maxLength = 0;
    int characterClass = 1;
    std::string label;  // at most 35 characters
    std::string text;   // the field's current text
    int textColumn = 0;
};

// 1-based tables (index 0 unused).
extern std::array<ControlEntry, kControlCount + 1> ControlTable;
extern std::array<ButtonRecord, kButtonCount + 1> Buttons;
extern std::array<FieldRecord, kFieldCount + 1> Fields;

void ButtonDefine(int window, int button, int state, int row, int column,
                  const std::string& caption, int type);
void ButtonToggle(int button);
int ButtonState(int button);
void SetButtonState(int button, int state);
void FieldDefine(int window, int field, const std::string& text, int row, int column, int width,
                 int maxLength, const std::string& label, int characterClass);
std::string FieldValue(int field);
void ControlRun(int control);
int ControlResult(int query);

// What a field of the class does with a typed character: refuse it, type it (possibly
// upper-cased), or put a minus sign in front of the text (classes 3 and 4).
struct FieldKeyAction {
    enum class Kind { Refuse, Type, MinusInFront };
    Kind kind = Kind::Refuse;
    char ch = 0;
};
FieldKeyAction fieldKeyAction(int characterClass, char ch, const std::string& text, int maxLength);

// For tests: every table empty, no run yet.
void resetControls();

}  // namespace tolmak

/*
 * Runs fields and buttons on a headless screen and checks what they draw, how they edit text and
 * which keys end them. Keys are queued first and the control is run afterwards, since the run
 * reads until an exit key arrives. To inspect a control still in use, a test queues no exit key
 * and lets the run end in KeyScriptExhausted. Controls live in global tables by number, so
 * defining a number again replaces what an earlier case left.
 */
#include "tests/tui/headless_fixture.h"
#include "tui/keyboard.h"

namespace tolmak {
namespace {

// Window 7 has its corner at column 10, row 5, and control positions count from 1 inside it:
// window row 3, column 3 is screen row 7, column 12.
class ControlsTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it resets windows and controls, which would undo a
        // window opened before it.
        HeadlessTest::SetUp();
        WindowColours(kBlack, kLightGrey, kBlack, kLightGrey, kBlack, kLightGrey, kLightCyan,
                      kCyan);
        FieldColours(kWhite, kBlue);
        WindowDefine(7, 10, 60, 5, 15, "Dialog", 1, kFrameDouble);
        WindowOpen(7);
    }

    // Defines field 1 at window row 3, column 3 with the label "Name:", runs it with the keys and
    // returns its text.
    static std::string edit(const std::string& initial, int width, int maxLength,
                            int characterClass, std::initializer_list<std::string_view> keys) {
        FieldDefine(7, 1, initial, 3, 3, width, maxLength, "Name:", characterClass);
        // The keys have to include one that ends the field. Without it the run would go on to the
        // empty-read limit and throw instead of returning.
        press(keys);
        ControlRun(1);
        return FieldValue(1);
    }
};

TEST_F(ControlsTest, FieldDrawsLabelAndTextInTheirColours) {
    FieldDefine(7, 1, "abcdefghijklmn", 3, 3, 10, 20, "Name: ", 1);
    EXPECT_EQ(text(7, 12, 5), "Name:");
    EXPECT_EQ(attr(7, 12), 0x70);
    // The label takes five cells from column 12 and one blank follows, so the text begins at 18
    // whether or not the label passed in ends with a blank.
    EXPECT_EQ(ControlTable[1].firstColumn, 18);
    EXPECT_EQ(ControlTable[1].lastColumn, 27);
    EXPECT_EQ(ControlTable[1].kind, kKindField);
    EXPECT_EQ(text(7, 18, 10), "abcdefghij");
    EXPECT_EQ(attr(7, 18), 0x1F);
    EXPECT_EQ(attr(7, 28), 0x70);
}

TEST_F(ControlsTest, FieldOfWidthTenWithFourteenCharactersOpensScrolledToTheEnd) {
    FieldDefine(7, 1, "abcdefghijklmn", 3, 3, 10, 20, "Name:", 1);
    // With no key to read, the run stops at its third empty read, the field drawn as it opens.
    setEmptyReadLimit(2);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    // The cursor needs a cell after the last character, so nine of the fourteen characters fit and
    // the view starts at offset 14 - 9 = 5, the letter f.
    EXPECT_EQ(text(7, 18, 10), "fghijklmn ");
    EXPECT_EQ(cursorState().column, 18 + 9);
    EXPECT_TRUE(cursorState().visible);
    EXPECT_EQ(cursorState().firstLine, 6);
    EXPECT_EQ(cursorState().lastLine, 7);
}

TEST_F(ControlsTest, InsertRefusesWhenFullWhileOverwriteStillReplaces) {
    // The field opens in insert mode, where a character that would exceed the maximum length of 5
    // is dropped and pushes nothing off the end.
    EXPECT_EQ(edit("abcde", 10, 5, 1, {"Home", "x", "Enter"}), "abcde");
    EXPECT_EQ(edit("abcde", 10, 5, 1, {"Home", "IC", "x", "y", "Enter"}), "xycde");
    // Overwrite appends after the end while the length allows it, and not past it.
    EXPECT_EQ(edit("abc", 10, 5, 1, {"IC", "x", "y", "z", "Enter"}), "abcxy");
    EXPECT_EQ(edit("ab", 10, 5, 1, {"Home", "x", "Enter"}), "xab");
}

TEST_F(ControlsTest, InsertKeySwitchesTheCursorShape) {
    FieldDefine(7, 1, "ab", 3, 3, 10, 5, "Name:", 1);
    press({"IC"});
    setEmptyReadLimit(3);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    EXPECT_EQ(cursorState().firstLine, 0);
    EXPECT_EQ(cursorState().lastLine, 7);
}

TEST_F(ControlsTest, EditingKeys) {
    EXPECT_EQ(edit("abc", 10, 10, 1, {"Home", "BSpace", "Enter"}), "abc");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"DC", "Enter"}), "abc");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"BSpace", "Enter"}), "ab");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"Home", "DC", "Enter"}), "bc");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"Left", "Left", "x", "Enter"}), "axbc");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"Home", "Right", "x", "End", "y", "Enter"}), "axbcy");
    // C-End clears the whole text even with the cursor at its end.
    EXPECT_EQ(edit("abc", 10, 10, 1, {"C-End", "z", "Enter"}), "z");
    EXPECT_EQ(edit("abc", 10, 10, 1, {"Space", "Enter"}), "abc ");
    // Ctrl with a letter is not typed.
    EXPECT_EQ(edit("abc", 10, 10, 1, {"C-x", "Enter"}), "abc");
}

TEST_F(ControlsTest, ScrollingViewFollowsTheCursor) {
    // Width 5: typing past the right end scrolls the view; Home shows the start again.
    FieldDefine(7, 1, "", 3, 3, 5, 20, "Name:", 1);
    press({"a", "b", "c", "d", "e", "f", "g"});
    setEmptyReadLimit(3);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    // Seven characters put the cursor at offset 7; the view starts at 7 - 4 = 3 to keep it in the
    // fifth cell, column 22.
    EXPECT_EQ(text(7, 18, 5), "defg ");
    EXPECT_EQ(cursorState().column, 22);
    resetKeyboard();

    FieldDefine(7, 1, "abcdefg", 3, 3, 5, 20, "Name:", 1);
    press({"Home"});
    setEmptyReadLimit(3);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    EXPECT_EQ(text(7, 18, 5), "abcde");
    EXPECT_EQ(cursorState().column, 18);
    resetKeyboard();

    // Backspace at offset 1 with hidden text on the left scrolls instead of moving the cursor.
    FieldDefine(7, 1, "abcdefg", 3, 3, 5, 20, "Name:", 1);
    // Three steps left from offset 7 reach offset 4, column 19. Removing d makes that offset 3,
    // and the view start drops from 3 to 2, so the cursor keeps its column.
    press({"Left", "Left", "Left", "BSpace"});
    setEmptyReadLimit(3);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    EXPECT_EQ(text(7, 18, 5), "cefg ");  // "d" removed, the view one further left
    EXPECT_EQ(cursorState().column, 19);
}

TEST_F(ControlsTest, CharacterClasses) {
    struct Case {
        int cls;
        std::string typed;
        std::string result;
    };
    // A refused character is skipped and typing goes on: class 4 turns 1.2.3 into 1.23 by dropping
    // the second point. The class 9 row has to stay last because the check after the loop reads
    // the field it leaves.
    const Case cases[] = {
        {1, "a7 -.", "a7 -."},   {10, "ab c", "AB C"}, {2, "a7 B", "a B"},  {20, "a7 b", "A B"},
        {3, "1a2.", "12"},       {4, "1.2.3", "1.23"}, {5, "1-2-", "1-2-"}, {6, "1/2a", "1/2"},
        {7, "(1)-2 x", "(1)-2"}, {100, "a b", "ab"},   {110, "a b", "AB"},  {200, "a 1b", "ab"},
        {220, "a 1b", "AB"},     {9, "a 1", "a 1"},
    };
    for (const Case& c : cases) {
        FieldDefine(7, 1, "", 3, 3, 10, 10, "Name:", c.cls);
        type(c.typed);
        press({"Enter"});
        ControlRun(1);
        EXPECT_EQ(FieldValue(1), c.result) << c.cls;
    }
    EXPECT_EQ(Fields[1].characterClass, 1);  // class 9 became class 1
}

TEST_F(ControlsTest, MinusGoesInFrontInClassesThreeAndFour) {
    FieldDefine(7, 1, "12", 3, 3, 10, 10, "Name:", kClassInteger);
    press({"-"});
    setEmptyReadLimit(3);
    EXPECT_THROW(ControlRun(1), KeyScriptExhausted);
    EXPECT_EQ(text(7, 18, 4), "-12 ");
    EXPECT_EQ(cursorState().column, 21);  // still after the 2
    resetKeyboard();

    // A minus goes in at offset 0 wherever the cursor is, and a second one is ignored. After Home
    // it moves the cursor to offset 1, so the 3 lands behind it. With a maximum length of 2 there
    // is no room for it.
    EXPECT_EQ(edit("12", 10, 10, kClassInteger, {"-", "-", "Enter"}), "-12");
    EXPECT_EQ(edit("12", 10, 10, kClassInteger, {"Home", "-", "3", "Enter"}), "-312");
    EXPECT_EQ(edit("12", 10, 2, kClassInteger, {"-", "Enter"}), "12");
    EXPECT_EQ(edit("1.5", 10, 10, kClassDecimal, {".", "-", "Enter"}), "-1.5");
}

TEST_F(ControlsTest, ExitKeysOfAFieldKeepTheTextTyped) {
    const struct {
        const char* key;
        int code;
    } exits[] = {{"Enter", kExitEnter},
                 {"Escape", kExitEsc},
                 {"Tab", kExitTab},
                 {"BTab", kExitShiftTab},
                 {"Up", kExitUp},
                 {"Down", kExitDown},
                 {"F1", 11},
                 {"F10", 20},
                 {"PageUp", kExitPageUp},
                 {"PageDown", kExitPageDown}};
    // The function keys tried here report 10 plus their number: F1 gives 11 and F10 gives 20.
    for (const auto& e : exits) {
        EXPECT_EQ(edit("ab", 10, 10, 1, {"c", e.key}), "abc") << e.key;
        EXPECT_EQ(ControlResult(0), 2);
        EXPECT_EQ(ControlResult(2), e.code) << e.key;
        EXPECT_FALSE(cursorState().visible);
    }
}

TEST_F(ControlsTest, PushButtonsAndOptionBoxes) {
    ButtonDefine(7, 2, 1, 5, 5, "OK", kPushButton);
    EXPECT_EQ(text(9, 14, 6), "< OK >");
    EXPECT_EQ(attr(9, 14), 0x7B);  // highlight foreground on text background
    EXPECT_EQ(attr(9, 16), 0x70);
    EXPECT_EQ(attr(9, 19), 0x7B);
    EXPECT_EQ(ControlTable[2].lastColumn, 14 + 2 + 2);
    ButtonToggle(2);
    EXPECT_EQ(ButtonState(2), 0);
    EXPECT_EQ(attr(9, 14), 0x70);
    ButtonToggle(0);  // below 1: nothing

    ButtonDefine(7, 3, 0, 6, 5, "Verify", kOptionBox);
    EXPECT_EQ(text(10, 14, 10), "( ) Verify");
    ButtonToggle(3);
    EXPECT_EQ(ch(10, 15), kCharDiamond);
    EXPECT_EQ(ButtonState(3), 1);
    SetButtonState(3, 0);
    EXPECT_EQ(ch(10, 15), kCharDiamond);  // SetButtonState draws nothing

    ButtonDefine(7, 4, 33, 9, 9, "", kKeyReceiver);
    // For a key receiver the state argument is stored as the last column, so 33 comes back
    // unchanged.
    EXPECT_EQ(ControlTable[4].lastColumn, 33);
}

TEST_F(ControlsTest, ButtonsEndOnTheirExitKeys) {
    ButtonDefine(7, 2, 1, 5, 5, "OK", kPushButton);
    const struct {
        const char* key;
        int code;
    } exits[] = {{"Space", kExitSpace},
                 {"Left", kExitLeft},
                 {"Right", kExitRight},
                 {"End", kExitEnd},
                 {"Enter", kExitEnter}};
    for (const auto& e : exits) {
        press({"x", "Home", e.key});  // ordinary keys are ignored on a button
        ControlRun(2);
        EXPECT_EQ(ControlResult(2), e.code) << e.key;
    }
    press({"Tab"});
    ControlRun(55);  // never defined: ends on the keys of a button
    EXPECT_EQ(ControlResult(2), kExitTab);
}

TEST_F(ControlsTest, CursorSitsOnTheCaptionOrInTheBox) {
    ButtonDefine(7, 2, 1, 5, 5, "OK", kPushButton);
    ButtonDefine(7, 3, 0, 6, 5, "Verify", kOptionBox);
    setEmptyReadLimit(2);
    EXPECT_THROW(ControlRun(2), KeyScriptExhausted);
    // Column 16 is the O of the caption, behind the bracket and blank at 14 and 15.
    EXPECT_EQ(cursorState().column, 16);
    EXPECT_THROW(ControlRun(3), KeyScriptExhausted);
    EXPECT_EQ(cursorState().column, 15);
    EXPECT_EQ(cursorState().row, 10);
}

TEST_F(ControlsTest, ControlResultBeforeAnyRunAndBelowOne) {
    EXPECT_EQ(ControlResult(0), 0);
    EXPECT_EQ(ControlResult(2), 0);
    // Control 0 returns without reading: no key is queued, so waiting for one would end in an
    // exception at the empty-read limit.
    ControlRun(0);
    EXPECT_EQ(ControlResult(0), 0);
    EXPECT_EQ(ControlResult(1), 0);
}

}  // namespace
}  // namespace tolmak

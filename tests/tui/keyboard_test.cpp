/*
 * Checks the keyboard layer from both ends: keys stuffed into the buffer or posted as terminal
 * keys must come back from readKey as PC keys, and the lookup functions must give fixed codes and
 * letters. A press with Alt or Ctrl arrives as several events, and readKey returns an empty string
 * for those that only move a modifier. Cases that use the shared keyboard state run in the
 * fixture, which resets it before and after; the plain lookups do without.
 */
#include "tui/keyboard.h"

#include "tests/tui/headless_fixture.h"

namespace tolmak {
namespace {

using KeyboardTest = testing::HeadlessTest;

TEST(AltKeyLetter, TranslatesTheLastCharacterByTheAltTable) {
    EXPECT_EQ(AltKeyLetter(extendedKey(0x21)), "F");
    EXPECT_EQ(AltKeyLetter(extendedKey(0x78)), "1");
    EXPECT_EQ(AltKeyLetter(extendedKey(0x81)), "0");
    EXPECT_EQ(AltKeyLetter(extendedKey(0x82)), "-");
    EXPECT_EQ(AltKeyLetter(extendedKey(0x83)), "=");
    EXPECT_EQ(AltKeyLetter(extendedKey(0x32)), "M");
    EXPECT_EQ(AltKeyLetter(kKeyF1), "");
    EXPECT_EQ(AltKeyLetter(""), "");
    // Only the last character counts: the digit 1 is character 31h, the scan code of N.
    EXPECT_EQ(AltKeyLetter("1"), "N");
}

TEST_F(KeyboardTest, ShiftStateBitsAndLockKeys) {
    setKeyboardFlags(kFlagAlt | kFlagNumLock | kFlagCapsLock | kFlagRightShift);
    // The argument is a bit number in the flags, 3 for Alt and 0 for the right Shift; -1 means on
    // and 0 off. The numbers 8 and -1 name no bit of the byte and give 0.
    EXPECT_EQ(ShiftKeyDown(3), -1);
    EXPECT_EQ(ShiftKeyDown(2), 0);
    EXPECT_EQ(ShiftKeyDown(0), -1);
    EXPECT_EQ(ShiftKeyDown(8), 0);
    EXPECT_EQ(ShiftKeyDown(-1), 0);

    int insert, caps, num, scroll;
    GetLockKeys(insert, caps, num, scroll);
    EXPECT_EQ(insert, 0);
    EXPECT_EQ(caps, -1);
    EXPECT_EQ(num, -1);
    EXPECT_EQ(scroll, 0);
    // Writing back what was read with only caps changed must leave Alt and the right Shift alone.
    // In the next call both 5 and -1 switch a lock on, so the value need not be -1.
    SetLockKeys(insert, 0, num, scroll);
    EXPECT_EQ(keyboardFlags(), kFlagAlt | kFlagNumLock | kFlagRightShift);
    SetLockKeys(5, 0, 0, -1);
    EXPECT_EQ(keyboardFlags(), kFlagAlt | kFlagRightShift | kFlagInsert | kFlagScrollLock);
}

TEST_F(KeyboardTest, StuffKeysKeepsFifteenKeysAndDropsWhatWasTypedAhead) {
    StuffKeys("x");
    StuffKeys("abcdefghijklmnopqrst");
    std::string read;
    // Of the twenty characters the first fifteen, a to o, survive. The x is missing because the
    // second call discards it.
    for (std::string k = readKey(); !k.empty(); k = readKey()) read += k;
    EXPECT_EQ(read, "abcdefghijklmno");

    StuffKeys(kKeyHome);
    EXPECT_EQ(readKey(), kKeyHome);
    EXPECT_EQ(readKey(), "");

    StuffKeys("");
    // A special key can take more than one character of the string yet counts as a single key, so
    // this reads back as three.
    StuffKeys(kKeyInsert + kKeyHome + "Z");
    EXPECT_EQ(readKey(), kKeyInsert);
    EXPECT_EQ(readKey(), kKeyHome);
    EXPECT_EQ(readKey(), "Z");
}

TEST(StuffScanCode, UsKeysWithTheTableExceptions) {
    EXPECT_EQ(stuffScanCode('a'), 0x1E);
    EXPECT_EQ(stuffScanCode('A'), 0x1E);
    EXPECT_EQ(stuffScanCode('1'), 0x02);
    EXPECT_EQ(stuffScanCode('!'), 0x02);
    // A US keyboard has the asterisk on the 8 key, code 0x09, and the at sign on the 2 key, code
    // 0x03; the table gives 0x08 and 0x02 for them.
    EXPECT_EQ(stuffScanCode('*'), 0x08);
    EXPECT_EQ(stuffScanCode('@'), 0x02);
    EXPECT_EQ(stuffScanCode('&'), 0x08);
    EXPECT_EQ(stuffScanCode(' '), 0x39);
    EXPECT_EQ(stuffScanCode('/'), 0x35);
    EXPECT_EQ(stuffScanCode(1), 0x1E);
    EXPECT_EQ(stuffScanCode(26), 0x2C);
    // Control codes map to the key pressed with Ctrl, so 8 gives the H key and 27 the left bracket
    // key, not Backspace or Esc.
    EXPECT_EQ(stuffScanCode(8), 0x23);
    EXPECT_EQ(stuffScanCode(27), 0x1A);
    EXPECT_EQ(stuffScanCode(28), 0x2B);
    EXPECT_EQ(stuffScanCode(29), 0x1B);
    EXPECT_EQ(stuffScanCode(30), 0x07);
    EXPECT_EQ(stuffScanCode(31), 0x0C);
    EXPECT_EQ(stuffScanCode(0), 0);
    EXPECT_EQ(stuffScanCode(127), 0);
    EXPECT_EQ(stuffScanCode(200), 0);
}

TEST_F(KeyboardTest, TerminalKeysArriveAsTheirPcKeys) {
    struct Case {
        const char* name;
        std::string key;
    };
    const Case cases[] = {
        {"a", "a"},
        {"Enter", kKeyEnter},
        {"Escape", kKeyEsc},
        {"Tab", kKeyTab},
        {"BTab", kKeyShiftTab},
        {"BSpace", kKeyBackspace},
        {"Space", " "},
        {"F1", kKeyF1},
        {"F10", kKeyF10},
        {"F11", extendedKey(0x85)},
        {"F12", extendedKey(0x86)},
        {"S-F1", extendedKey(0x54)},
        {"Up", kKeyUp},
        {"Down", kKeyDown},
        {"Left", kKeyLeft},
        {"Right", kKeyRight},
        {"Home", kKeyHome},
        {"End", kKeyEnd},
        {"PageUp", kKeyPageUp},
        {"NPage", kKeyPageDown},
        {"IC", kKeyInsert},
        {"DC", kKeyDelete},
        {"C-End", kKeyCtrlEnd},
        {"M-f", extendedKey(0x21)},
        {"M-1", extendedKey(0x78)},
        {"C-a", "\x01"},
    };
    for (const Case& c : cases) {
        press({c.name});
        std::string key;
        // With Alt or Ctrl the first read is empty, so several are tried before the key counts as
        // missing. The loop that empties the queue afterwards lets the modifier come up again;
        // without it the flags test would still see it held.
        for (int i = 0; i < 4 && key.empty(); ++i) key = readKey();
        EXPECT_EQ(key, c.key) << c.name;
        while (keyboardInputWaiting()) readKey();
        EXPECT_EQ(keyboardFlags() & (kFlagAlt | kFlagCtrl | kFlagLeftShift), 0) << c.name;
    }
}

TEST_F(KeyboardTest, AltWithALetterHoldsAltAroundTheKey) {
    press({"M-f"});
    EXPECT_EQ(readKey(), "");  // Alt goes down
    EXPECT_EQ(ShiftKeyDown(3), -1);
    EXPECT_EQ(readKey(), extendedKey(0x21));
    EXPECT_EQ(ShiftKeyDown(3), -1);
    EXPECT_EQ(readKey(), "");  // Alt comes up
    EXPECT_EQ(ShiftKeyDown(3), 0);

    // C-Space stands for Alt pressed and released with no key between, so both reads are empty.
    press({"C-Space"});
    EXPECT_EQ(readKey(), "");
    EXPECT_EQ(ShiftKeyDown(3), -1);
    EXPECT_EQ(readKey(), "");
    EXPECT_EQ(ShiftKeyDown(3), 0);
}

TEST_F(KeyboardTest, InsertKeyTogglesTheInsertState) {
    press({"IC"});
    EXPECT_EQ(readKey(), kKeyInsert);
    int insert, caps, num, scroll;
    GetLockKeys(insert, caps, num, scroll);
    EXPECT_EQ(insert, -1);
}

TEST_F(KeyboardTest, AKeyboardWithNothingToReadEndsTheReadInsteadOfHanging) {
    setEmptyReadLimit(50);
    // A test whose keys run out would loop for ever without this exception, as the endless loop
    // here would.
    EXPECT_THROW(
        {
            for (;;) readKey();
        },
        KeyScriptExhausted);
}

TEST(TerminalKeyNames, PrefixesAndSpecialNames) {
    const auto altF = terminalKeyNamed("M-f");
    ASSERT_TRUE(altF);
    EXPECT_TRUE(altF->alt);
    EXPECT_EQ(altF->value, 'f');
    const auto shiftPgUp = terminalKeyNamed("S-PageUp");
    ASSERT_TRUE(shiftPgUp);
    EXPECT_EQ(shiftPgUp->kind, TermKeyKind::PageUp);
    EXPECT_TRUE(shiftPgUp->shift);
    EXPECT_EQ(terminalKeyNamed("C-Space")->kind, TermKeyKind::AltAlone);
    EXPECT_EQ(terminalKeyNamed("-")->value, '-');
    EXPECT_FALSE(terminalKeyNamed("F13"));
    EXPECT_FALSE(terminalKeyNamed("Bogus"));
}

TEST(TerminalKeyNames, FunctionKeyNumbersOutOfRangeAreRefusedWhateverTheirLength) {
    EXPECT_EQ(terminalKeyNamed("F012")->value, 12);
    // 4294967297 is 1 modulo 2^32: a number that wraps would be taken for F1.
    for (const char* name : {"F0", "F13", "F4294967297", "F9999999999", "F99999999999999999999"})
        EXPECT_FALSE(terminalKeyNamed(name)) << name;
}

TEST(TerminalKeyEvents, PageKeysCarryTheExtendedMarkerAndArrowsByMode) {
    const auto events = keyboardEventsFor(*terminalKeyNamed("C-PageDown"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, KeyboardEvent::Kind::ModifiersDown);
    EXPECT_EQ(events[1].press.scan, kScanPageDown);
    // The high byte 0x76 is the BIOS code for Ctrl with Page Down, not the scan code of the key
    // itself; the low byte 0 means no character.
    EXPECT_EQ(events[1].press.word, 0x7600);
    EXPECT_TRUE(events[1].press.extended);
    const auto up = keyboardEventsFor(*terminalKeyNamed("Up"));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].press.arrow);
    EXPECT_FALSE(up[0].press.extended);
    const auto f11 = keyboardEventsFor(*terminalKeyNamed("F11"));
    EXPECT_EQ(f11[0].press.scan, kScanF11);
}

}  // namespace
}  // namespace tolmak

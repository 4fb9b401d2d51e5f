#pragma once
// The PC keyboard as the program sees it: the BIOS keyboard flag byte (shift, Ctrl, Alt held and
// the four lock states), the BIOS key buffer of fifteen key words, and the presses of physical
// keys that feed both. Presses come from the terminal display, from a test script, or nowhere.
//
// Presses are taken one at a time, each at a call of readKeyWord, so that a program that polls
// the keyboard sees every step of "Alt goes down, F is pressed, Alt comes up" as a real keyboard
// would show it between two polls. A key interceptor (the bound keys) sees every press first.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/terminal_keys.h"

namespace tolmak {

// Bits of the keyboard flag byte.
inline constexpr std::uint8_t kFlagRightShift = 0x01;
inline constexpr std::uint8_t kFlagLeftShift = 0x02;
inline constexpr std::uint8_t kFlagCtrl = 0x04;
inline constexpr std::uint8_t kFlagAlt = 0x08;
inline constexpr std::uint8_t kFlagScrollLock = 0x10;
inline constexpr std::uint8_t kFlagNumLock = 0x20;
inline constexpr std::uint8_t kFlagCapsLock = 0x40;
inline constexpr std::uint8_t kFlagInsert = 0x80;

// The state value of a press: the extended-key marker of the separate keys of an enhanced
// keyboard, Caps Lock, Num Lock, Alt, Ctrl, and Shift (either Shift key sets both bits).
inline constexpr std::uint8_t kStateExtended = 0x80;
inline constexpr std::uint8_t kStateCapsLock = 0x40;
inline constexpr std::uint8_t kStateNumLock = 0x20;
inline constexpr std::uint8_t kStateAlt = 0x08;
inline constexpr std::uint8_t kStateCtrl = 0x04;
inline constexpr std::uint8_t kStateShift = 0x03;

inline constexpr int kKeyBufferCapacity = 15;

std::uint8_t keyboardFlags();
void setKeyboardFlags(std::uint8_t flags);

// Empties the key buffer and stores the words (scan code in the high byte, character in the low
// byte), at most fifteen.
void stuffKeyBuffer(const std::vector<std::uint16_t>& words);
// The words waiting in the key buffer, first to be read first (nothing is taken).
std::vector<std::uint16_t> keyBufferWords();

// Takes the next press (if any), then answers the first word of the key buffer without waiting.
// When nothing at all is waiting it first sleeps a few milliseconds on a terminal, so that polling
// loops stay idle; without a terminal it answers at once and counts the empty reads.
std::optional<std::uint16_t> readKeyWord();
// True while presses or buffered keys are waiting.
bool keyboardInputWaiting();
// Takes every press waiting into the key buffer (as reads would, in order) and answers the
// buffer's first word without taking it; nothing when the buffer is empty. Never waits.
std::optional<std::uint16_t> peekKeyWord();

// The bound keys: asked for every press with its scan code and state value; true takes the press
// so that it never reaches the key buffer.
using KeyInterceptor = std::function<bool(const KeyPress& press, std::uint8_t stateValue)>;
void setKeyInterceptor(KeyInterceptor interceptor);

// While set, the terminal's arrow keys stand for the separate cursor keys of an enhanced keyboard
// (they carry the extended marker); otherwise for the arrows of the numeric keypad.
void setArrowKeysExtended(bool extended);
bool arrowKeysExtended();

// Where presses come from. Without a terminal, reads never sleep; after too many empty reads in a
// row (a test whose script has run out, a dialog with no keyboard at all) readKeyWord throws
// KeyScriptExhausted instead of polling for ever.
enum class KeyboardSource { None, Script, Terminal };
void setKeyboardSource(KeyboardSource source);
KeyboardSource keyboardSource();
void setEmptyReadLimit(long limit);

struct KeyScriptExhausted : std::runtime_error {
    KeyScriptExhausted() : std::runtime_error("no key is waiting and none can come") {}
};

// Presses from outside: a terminal key (any thread may post), or single keyboard events. A key
// typed while the screen could not be seen (screenHidden) reaches the program only when the
// hidden-screen rule lets it through.
void postTerminalKey(const TerminalKey& key, bool screenHidden = false);
void queueKeyboardEvents(const std::vector<KeyboardEvent>& events);

// The keys that still act while the screen is hidden: asked with the press and the Shift, Ctrl
// and Alt bits of the flag byte held with it. Without a rule, no key typed then acts.
using HiddenScreenRule = std::function<bool(const KeyPress& press, std::uint8_t modifiers)>;
void setHiddenScreenRule(HiddenScreenRule rule);

// For tests: flags 0, buffer and presses empty, no interceptor, arrows as keypad arrows.
void resetKeyboard();

}  // namespace tolmak

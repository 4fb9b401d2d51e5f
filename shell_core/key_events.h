#pragma once
// The bound keys: while key events are on, a press of a bound key is taken at the keyboard
// itself (no reader of the keyboard ever sees it) and its command runs at the next event point,
// runKeyEvents, which the program's own loops call between two of their steps. Each binding
// remembers at most one press that has not run yet; a command never starts again from its own
// key while it runs. While key events are off the bound keys are ordinary keys, and switching
// them off drops the presses not yet run. All of this works without any display.

#include <functional>

namespace tolmak {

void DisableKeyEvents();
void EnableKeyEvents();
bool keyEventsEnabled();

// Key events off for the lifetime of the scope, and on again however it ends.
class KeyEventsOff {
  public:
    KeyEventsOff() { DisableKeyEvents(); }
    ~KeyEventsOff() { EnableKeyEvents(); }
    KeyEventsOff(const KeyEventsOff&) = delete;
    KeyEventsOff& operator=(const KeyEventsOff&) = delete;
};

// Key events on again when the scope ends, however it ends: a device command, whose hardware
// check switches them off part way.
class KeyEventsOnAtEnd {
  public:
    KeyEventsOnAtEnd() = default;
    ~KeyEventsOnAtEnd() { EnableKeyEvents(); }
    KeyEventsOnAtEnd(const KeyEventsOnAtEnd&) = delete;
    KeyEventsOnAtEnd& operator=(const KeyEventsOnAtEnd&) = delete;
};

// How a binding matches a press: by scan code alone (F1 to F12); by scan code for keys without
// the extended-key marker only (the keypad arrows); or by scan code and the exact state value
// (PgUp and PgDn: marker 0x80, Caps Lock 0x40, Num Lock 0x20, Alt 0x08, Ctrl 0x04, Shift 0x03).
enum class KeyMatch { ScanOnly, ScanWithoutMarker, ScanAndState };

struct KeyBinding {
    int scanCode = 0;
    KeyMatch match = KeyMatch::ScanOnly;
    int stateValue = 0;
    std::function<void()> command;
    // F11 and F12: bound and switched only while ExtendedKeysPresent is set.
    bool needsExtendedKeys = false;
};

// Adds a binding; returns its number (from 0). Bindings are made once, at start-up.
int bindKey(const KeyBinding& binding);
// For tests: no bindings, key events off, nothing pending.
void clearKeyBindings();

// The event point: runs, once each and in binding order, the commands of the presses taken and
// not yet run. Returns how many ran.
int runKeyEvents();
// How many presses wait for the next event point.
int pendingKeyEvents();

}  // namespace tolmak

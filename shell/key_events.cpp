#include "shell/key_events.h"

namespace tolmak {

namespace {
bool gEnabled = false;
}

// LATER: the presses taken at the keyboard and run at the next event point.
void DisableKeyEvents() { gEnabled = false; }
// LATER: the presses taken at the keyboard and run at the next event point.
void EnableKeyEvents() { gEnabled = true; }
bool keyEventsEnabled() { return gEnabled; }

}  // namespace tolmak

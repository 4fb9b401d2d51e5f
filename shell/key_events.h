#pragma once
// The bound keys: while key events are on, their presses run commands between two steps of the
// program's own code.

namespace tolmak {

void DisableKeyEvents();
void EnableKeyEvents();
bool keyEventsEnabled();

}  // namespace tolmak

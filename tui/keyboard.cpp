#include "tui/keyboard.h"

namespace tolmak {

// LATER: the emulated keyboard flag byte.
void GetLockKeys(int& insert, int& capsLock, int& numLock, int& scrollLock) {
    insert = capsLock = numLock = scrollLock = 0;
}

// LATER: the emulated keyboard flag byte.
void SetLockKeys(int, int, int, int) {}

}  // namespace tolmak

#pragma once

namespace tolmak {

// The four lock states of the keyboard flag byte: -1 when set, else 0.
void GetLockKeys(int& insert, int& capsLock, int& numLock, int& scrollLock);
// Each non-zero argument sets its lock bit, each zero clears it; the shift-state bits stay.
void SetLockKeys(int insert, int capsLock, int numLock, int scrollLock);

}  // namespace tolmak

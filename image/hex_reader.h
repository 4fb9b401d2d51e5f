#pragma once

namespace tolmak {

// Loads a program HEX file: byName 1 loads the remembered file, 0 asks the user.
void OpenProgramFile(int byName);
// Loads an EEPROM data HEX file, likewise.
void OpenDataFile(int byName);

}  // namespace tolmak

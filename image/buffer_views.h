#pragma once

namespace tolmak {

// Opens or redraws the program and EEPROM views. Forwards to the front end.
void ShowProgramView(int mode);
// Opens or redraws the EEPROM view alone. Forwards to the front end.
void ShowDataView();

namespace text {
void ShowProgramView(int mode);
void ShowDataView();
}  // namespace text

}  // namespace tolmak

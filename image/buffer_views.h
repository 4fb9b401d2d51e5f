#pragma once

namespace tolmak {

// Opens or redraws the program and EEPROM views.
void ShowProgramView(int mode);
// Opens or redraws the EEPROM view alone.
void ShowDataView();

}  // namespace tolmak

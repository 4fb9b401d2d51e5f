#pragma once

namespace tolmak {

// Opens or redraws the program and EEPROM views.
void ShowProgramView(int mode);

}  // namespace tolmak

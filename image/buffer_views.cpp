#include "image/buffer_views.h"

namespace tolmak::text {

// LATER: the program and EEPROM views in windows 9 and 10.
void ShowProgramView(int) {}
// LATER: the EEPROM view in window 9.
void ShowDataView() {}

}  // namespace tolmak::text

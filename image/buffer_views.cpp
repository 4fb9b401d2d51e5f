#include "image/buffer_views.h"

namespace tolmak {

// LATER: the program and EEPROM views in windows 9 and 10.
void ShowProgramView(int) {}

}  // namespace tolmak

#include "image/hex_reader.h"

namespace tolmak {

// LATER: the HEX record reader and the program-file load.
void OpenProgramFile(int) {}
// LATER: the HEX record reader and the data-file load.
void OpenDataFile(int) {}

}  // namespace tolmak

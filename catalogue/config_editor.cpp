#include "catalogue/config_editor.h"

namespace tolmak {

// LATER: the Config dialog laid out by the fuse set.
void ConfigEditor() {}

}  // namespace tolmak

#include "operations/id_settings.h"

namespace tolmak {

// LATER: the ID settings dialog.
void IdSettingsDialog() {}

}  // namespace tolmak

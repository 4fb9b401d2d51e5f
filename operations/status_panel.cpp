#include "operations/status_panel.h"

namespace tolmak {

// LATER: the decoded configuration word, protection range, ID words and checksum.
void StatusPanel() {}

}  // namespace tolmak

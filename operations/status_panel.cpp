#include "operations/status_panel.h"

namespace tolmak::text {

// LATER: the decoded configuration word, protection range, ID words and checksum.
void StatusPanel() {}

}  // namespace tolmak::text

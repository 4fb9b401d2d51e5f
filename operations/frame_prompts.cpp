#include "operations/operation_frame.h"

namespace tolmak::text {

// LATER: the insert picture in window 7 (socket, chip outline or adaptor legend).
PromptAnswer InsertPrompt(const InsertPicture&) {
    return {};
}
// LATER: the code-protect warning in window 7.
PromptAnswer CodeProtectWarning(bool showNextTime) {
    return {false, showNextTime};
}

}  // namespace tolmak::text

#include "operations/operation_frame.h"

namespace tolmak {

bool ShowInsertPrompt = true;

}  // namespace tolmak

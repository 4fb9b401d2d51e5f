#include "fullscreen/view_state.h"

namespace tolmak {

ViewState gViews;

}  // namespace tolmak

#pragma once

namespace tolmak {

// The configuration word editor (F2, Settings > Fuses), laid out by the device's fuse set.
void ConfigEditor();

}  // namespace tolmak

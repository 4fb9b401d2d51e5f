#pragma once
// A modal list of texts in a framed panel: the user moves a highlight bar with the cursor keys or
// an item's first letter and chooses with Enter (the item's index) or leaves with Esc (0). The
// screen under the panel is saved in slot 400 and put back before the list returns.
#include <string>
#include <vector>

namespace tolmak {

inline constexpr int kListSaveSlot = 400;

// items[0] is item 1; the array's upper bound is items.size() (at least 2).
int ListBox(int left, int right, int top, int bottom, const std::vector<std::string>& items,
            const std::string& title, int shadow, int frameStyle, int foreground, int background,
            int highlightForeground, int highlightBackground);

// The list's length: items 1 and 2 always, then up to the first empty item or the upper bound.
int listCount(const std::vector<std::string>& items);

}  // namespace tolmak

#include "tui/menu.h"

#include <cctype>

#include "platform/keyboard_bios.h"
#include "platform/text_case.h"
#include "tui/keyboard.h"
#include "tui/screen.h"

namespace tolmak {

MenuBarRecord MenuBar;
std::array<int, 13> MenuPalette{};

namespace {

constexpr int kBarRow = 1;

// The roles of the palette entries.
constexpr int kDropFrameFg = 1, kDropFrameBg = 2;
constexpr int kItemFg = 3, kItemBg = 4;
constexpr int kBarFg = 5, kBarBg = 6;
constexpr int kKeyFg = 7;
constexpr int kHighlightBg = 8;
constexpr int kDisabledFg = 9;
constexpr int kHighlightDisabledFg = 10;
constexpr int kHighlightKeyFg = 11;
constexpr int kItemKeyFg = 12;

int colour(int role) {
    return MenuPalette[static_cast<std::size_t>(role)];
}

MenuRecord& menuAt(int m) {
    return MenuBar.menus[static_cast<std::size_t>(m)];
}
MenuItemRecord& itemAt(int m, int i) {
    return menuAt(m).items[static_cast<std::size_t>(i)];
}

bool validMenu(int m) {
    return m >= 1 && m <= kMenuCount;
}
bool validItem(int i) {
    return i >= 0 && i <= kMenuItemCount;
}

std::string keyAt(const std::string& text, int position) {
    if (position < 1 || position > static_cast<int>(text.size())) return {};
    return text.substr(static_cast<std::size_t>(position - 1), 1);
}

bool isSeparator(const MenuItemRecord& item) {
    return item.text == "-";
}

// --- The bar ---------------------------------------------------------------------------------

std::string titleBlock(const MenuRecord& m) {
    return " " + m.title + " ";
}

void drawTitleNormal(int m) {
    const MenuRecord& menu = menuAt(m);
    const int fg = menu.titleState == 1 ? colour(kBarFg) : colour(kDisabledFg);
    printAt(kBarRow, menu.titleStart - 1, titleBlock(menu), fg, colour(kBarBg));
}

void showTitleKeys(int count) {
    for (int m = 1; m <= count; ++m) {
        const MenuRecord& menu = menuAt(m);
        if (menu.titleState == 1 && !menu.titleKey.empty())
            printAt(kBarRow, menu.titleStart, menu.titleKey, colour(kKeyFg), colour(kBarBg));
    }
}

void highlightTitle(int m, bool withKey) {
    const MenuRecord& menu = menuAt(m);
    const bool enabled = menu.titleState == 1;
    const int fg = enabled ? colour(kBarBg) : colour(kHighlightDisabledFg);
    printAt(kBarRow, menu.titleStart - 1, titleBlock(menu), fg, colour(kHighlightBg));
    if (withKey && enabled && !menu.titleKey.empty())
        printAt(kBarRow, menu.titleStart, menu.titleKey, colour(kKeyFg), colour(kHighlightBg));
}

void barToNormal(int count) {
    for (int m = 1; m <= count; ++m) drawTitleNormal(m);
}

int wrapMenu(int m, int step, int count) {
    m += step;
    if (m > count) return 1;
    if (m < 1) return count;
    return m;
}

// --- The drop-down ---------------------------------------------------------------------------

// Recolours an item's row: the enabled colours with its key cell apart, or the disabled colour.
// Only attributes change; the characters stay.
void shadeItem(int m, int item, int enabledFg, int keyFg, int disabledFg, int background) {
    const MenuRecord& menu = menuAt(m);
    const MenuItemRecord& it = itemAt(m, item);
    const int row = menu.dropTop + item;
    if (it.state == 1) {
        ShadeRect(menu.dropLeft + 1, menu.dropRight - 1, row, row, colour(enabledFg),
                  colour(background));
        const int keyColumn = menu.dropLeft + it.keyPosition + 1;
        ShadeRect(keyColumn, keyColumn, row, row, colour(keyFg), colour(background));
    } else {
        ShadeRect(menu.dropLeft + 1, menu.dropRight - 1, row, row, colour(disabledFg),
                  colour(background));
    }
}

void highlightItem(int m, int& item) {
    const MenuRecord& menu = menuAt(m);
    if (isSeparator(itemAt(m, item)) && item < menu.itemCount) ++item;
    shadeItem(m, item, kKeyFg, kHighlightKeyFg, kHighlightDisabledFg, kHighlightBg);
}

void unhighlightItem(int m, int item) {
    shadeItem(m, item, kItemFg, kItemKeyFg, kDisabledFg, kItemBg);
}

void drawDropDown(int m) {
    const MenuRecord& menu = menuAt(m);
    SaveRect(menu.dropLeft, menu.dropRight + 2, menu.dropTop, menu.dropBottom + 1, kMenuSaveSlot);
    ShadeRect(menu.dropLeft + 2, menu.dropRight + 2, menu.dropTop + 1, menu.dropBottom + 1,
              kDarkGrey, kBlack);
    SetColour(colour(kItemFg), colour(kItemBg));
    FillRect(menu.dropLeft, menu.dropRight, menu.dropTop, menu.dropBottom);
    SetColour(colour(kDropFrameFg), colour(kDropFrameBg));
    DrawFrame(menu.dropLeft, menu.dropRight, menu.dropTop, menu.dropBottom, kFrameSingle);
    for (int i = 1; i <= menu.itemCount; ++i) {
        const MenuItemRecord& it = itemAt(m, i);
        const int row = menu.dropTop + i;
        if (isSeparator(it)) {
            std::string line(1, static_cast<char>(kCharSingleLeftTee));
            line += std::string(static_cast<std::size_t>(menu.longestItem + 3),
                                static_cast<char>(kCharSingleHorizontal));
            line += static_cast<char>(kCharSingleRightTee);
            printAt(row, menu.dropLeft, line, colour(kDropFrameFg), colour(kDropFrameBg));
        } else if (it.state == 1) {
            printAt(row, menu.dropLeft + 2, it.text, colour(kItemFg), colour(kItemBg));
            printAt(row, menu.dropLeft + it.keyPosition + 1, it.key, colour(kItemKeyFg),
                    colour(kItemBg));
        } else {
            printAt(row, menu.dropLeft + 2, it.text, colour(kDisabledFg), colour(kItemBg));
        }
    }
}

void closeDropDown(int m) {
    const MenuRecord& menu = menuAt(m);
    RestoreRect(menu.dropLeft, menu.dropRight + 2, menu.dropTop, menu.dropBottom + 1,
                kMenuSaveSlot);
}

int stepItem(int m, int item, int step) {
    const int count = menuAt(m).itemCount;
    for (int tries = 0; tries < count; ++tries) {
        item += step;
        if (item > count) item = 1;
        if (item < 1) item = count;
        if (!isSeparator(itemAt(m, item))) return item;
    }
    return item;
}

enum class DropOutcome { NotOpened, Chosen, Escaped, BackToBar, MoveLeft, MoveRight };

struct DropResult {
    DropOutcome outcome;
    int item = 0;
};

bool altHeld() {
    return ShiftKeyDown(kShiftBitAlt) != 0;
}

DropResult runDropDown(int m) {
    const MenuRecord& menu = menuAt(m);
    if (menu.titleState != 1 || menu.itemCount == 0) return {DropOutcome::NotOpened};
    highlightTitle(m, false);
    bool heldSinceOpen = altHeld();
    int item = 1;
    drawDropDown(m);
    highlightItem(m, item);
    for (;;) {
        std::string key;
        const bool held = altHeld();
        if (heldSinceOpen && !held) heldSinceOpen = false;
        if (!heldSinceOpen && held) {
            // A new press of Alt: a key typed while it is held stands for its letter; Alt let go
            // alone takes the user back to the bar.
            for (;;) {
                key = readKey();
                if (!key.empty()) break;
                if (!altHeld()) {
                    closeDropDown(m);
                    return {DropOutcome::BackToBar};
                }
            }
            key = AltKeyLetter(key);
            heldSinceOpen = altHeld();
        } else {
            key = readKey();
            if (key.empty()) continue;
            if (heldSinceOpen && altHeld()) key = AltKeyLetter(key);
        }
        if (key.empty() || key == kKeySpace) continue;
        if (key == kKeyEnter) {
            if (itemAt(m, item).state == 1) {
                closeDropDown(m);
                return {DropOutcome::Chosen, item};
            }
            continue;
        }
        if (key == kKeyEsc) {
            closeDropDown(m);
            return {DropOutcome::Escaped};
        }
        if (key == kKeyUp || key == kKeyDown) {
            unhighlightItem(m, item);
            item = stepItem(m, item, key == kKeyUp ? -1 : 1);
            highlightItem(m, item);
            continue;
        }
        if (key == kKeyLeft || key == kKeyRight) {
            closeDropDown(m);
            return {key == kKeyLeft ? DropOutcome::MoveLeft : DropOutcome::MoveRight};
        }
        const std::string typed = upperCase(key);
        for (int i = 1; i <= menu.itemCount; ++i) {
            const MenuItemRecord& it = itemAt(m, i);
            if (upperCase(it.key) != typed) continue;
            if (it.state == 1) {
                closeDropDown(m);
                return {DropOutcome::Chosen, i};
            }
            unhighlightItem(m, item);
            item = i;
            highlightItem(m, item);
        }
    }
}

// While the menus run, the terminal's arrow keys are the cursor keys that move through them,
// not the keypad arrows that the main screen binds for paging.
class CursorArrows {
  public:
    CursorArrows() : before_(arrowKeysExtended()) { setArrowKeysExtended(true); }
    ~CursorArrows() { setArrowKeysExtended(before_); }
    CursorArrows(const CursorArrows&) = delete;
    CursorArrows& operator=(const CursorArrows&) = delete;

  private:
    bool before_;
};

}  // namespace

void MenuItemDefine(int menu, int item, int state, const std::string& text, int keyPosition) {
    if (!validMenu(menu) || !validItem(item)) return;
    MenuRecord& m = menuAt(menu);
    if (item == 0) {
        m.title = text;
        m.titleKey = keyAt(text, keyPosition);
        m.titleState = state;
        int before = 0;
        for (int i = 1; i <= menu; ++i) {
            MenuRecord& t = menuAt(i);
            const int length = static_cast<int>(t.title.size());
            t.titleStart = 2 * i + 1 + before;
            t.titleEnd = 2 * i + before + length;
            t.dropLeft = t.titleStart - 1;
            before += length;
        }
        return;
    }
    MenuItemRecord& it = itemAt(menu, item);
    it.text = text;
    it.key = keyAt(text, keyPosition);
    it.keyPosition = keyPosition;
    it.state = state;
    const int length = static_cast<int>(text.size());
    if (length > m.longestItem) m.longestItem = length;
    m.dropLeft = m.titleStart - 1;
    m.dropRight = m.longestItem + m.dropLeft + 4;
    m.dropTop = 2;
    m.dropBottom = m.itemCount + 4;
    ++m.itemCount;
}

void MenuSetState(int menu, int item, int state) {
    if (!validMenu(menu) || !validItem(item)) return;
    if (item == 0)
        menuAt(menu).titleState = state;
    else
        itemAt(menu, item).state = state;
}

void MenuColours(int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, int c9, int c10,
                 int c11, int c12) {
    MenuPalette = {0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12};
}

void MenuDrawBar() {
    SetColour(colour(kBarFg), colour(kBarBg));
    FillRect(1, 80, kBarRow, kBarRow);
    for (int m = 1; m <= kMenuCount; ++m) {
        const MenuRecord& menu = menuAt(m);
        if (menu.title.empty()) continue;
        const int fg = menu.titleState == 1 ? colour(kBarFg) : colour(kDisabledFg);
        printAt(kBarRow, menu.titleStart, menu.title, fg, colour(kBarBg));
    }
}

std::string MenuPoll() {
    const std::string key = readKey();
    if (ShiftKeyDown(kShiftBitAlt)) MenuRun();
    return key;
}

void MenuRun() {
    CursorArrows arrows;
    int count = 0;
    for (int m = 1; m <= kMenuCount; ++m)
        if (!menuAt(m).titleKey.empty()) ++count;
    MenuBar.pendingMenu = 1;
    MenuBar.pendingItem = 0;
    int current = 1;
    int chosenMenu = 0, chosenItem = 0;
    if (count == 0) {
        MenuBar.pendingMenu = 0;
        return;
    }

    bool active = false;
    bool keysShown = false;
    bool altDown = false;
    bool keyHandled = false;
    bool running = true;

    // Opens the current menu's drop-down and follows it from menu to menu with Left and Right;
    // false when the menus end.
    auto openFrom = [&]() -> bool {
        for (;;) {
            const DropResult result = runDropDown(current);
            switch (result.outcome) {
                case DropOutcome::NotOpened:
                    return true;
                case DropOutcome::Chosen:
                    chosenMenu = current;
                    chosenItem = result.item;
                    return false;
                case DropOutcome::Escaped:
                    return false;
                case DropOutcome::BackToBar:
                    active = true;
                    altDown = false;
                    showTitleKeys(count);
                    highlightTitle(current, true);
                    return true;
                case DropOutcome::MoveLeft:
                case DropOutcome::MoveRight:
                    drawTitleNormal(current);
                    current =
                        wrapMenu(current, result.outcome == DropOutcome::MoveLeft ? -1 : 1, count);
                    if (menuAt(current).titleState != 1 || menuAt(current).itemCount == 0) {
                        active = true;
                        showTitleKeys(count);
                        highlightTitle(current, true);
                        return true;
                    }
                    break;
            }
        }
    };

    while (running) {
        const bool held = altHeld();
        if (held && !altDown) {
            altDown = true;
            keyHandled = false;
            if (!keysShown) {
                showTitleKeys(count);
                keysShown = true;
            }
        } else if (!held && altDown) {
            altDown = false;
            if (!keyHandled) {
                if (!active) {
                    active = true;
                    highlightTitle(current, true);
                } else {
                    break;  // Alt pressed and released alone on the active bar
                }
            }
        }
        const std::string key = readKey();
        if (key.empty() || key == kKeySpace) continue;
        if (key == kKeyEsc) break;
        if (key == kKeyEnter || key == kKeyDown || key == kKeyUp) {
            keyHandled = true;
            running = openFrom();
            continue;
        }
        if (key == kKeyLeft || key == kKeyRight) {
            keyHandled = true;
            drawTitleNormal(current);
            current = wrapMenu(current, key == kKeyLeft ? -1 : 1, count);
            showTitleKeys(count);
            highlightTitle(current, true);
            active = true;
            continue;
        }
        const std::string typed = upperCase(altHeld() ? AltKeyLetter(key) : key);
        if (typed.empty()) continue;
        for (int m = 1; m <= count; ++m) {
            const MenuRecord& menu = menuAt(m);
            if (menu.titleState != 1 || upperCase(menu.titleKey) != typed) continue;
            keyHandled = true;
            drawTitleNormal(current);
            current = m;
            running = openFrom();
            break;
        }
    }
    barToNormal(count);
    MenuBar.pendingMenu = chosenMenu;
    MenuBar.pendingItem = chosenItem;
}

int MenuChoice(int query) {
    switch (query) {
        case 0:
            return MenuBar.pendingMenu != 0 ? -1 : 0;
        case 1: {
            const int menu = MenuBar.pendingMenu;
            MenuBar.lastMenu = MenuBar.pendingMenu;
            MenuBar.lastItem = MenuBar.pendingItem;
            MenuBar.pendingMenu = 0;
            MenuBar.pendingItem = 0;
            return menu;
        }
        case 2:
            return MenuBar.lastItem;
        default:
            return 0;
    }
}

void resetMenus() {
    MenuBar = MenuBarRecord{};
    MenuPalette.fill(0);
}

}  // namespace tolmak

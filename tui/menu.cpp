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

bool altHeld() {
    return ShiftKeyDown(kShiftBitAlt) != 0;
}

bool canOpen(int m) {
    const MenuRecord& menu = menuAt(m);
    return menu.titleState == 1 && menu.itemCount != 0;
}

bool isOpenKey(const std::string& key) {
    return key == kKeyEnter || key == kKeyDown || key == kKeyUp;
}

bool isSideKey(const std::string& key) {
    return key == kKeyLeft || key == kKeyRight;
}

int sideStep(const std::string& key) {
    return key == kKeyLeft ? -1 : 1;
}

bool isUpDownKey(const std::string& key) {
    return key == kKeyUp || key == kKeyDown;
}

int upDownStep(const std::string& key) {
    return key == kKeyUp ? -1 : 1;
}

// The first enabled title among the first count whose key is the typed letter; 0 when none.
int titleWithKey(const std::string& typed, int count) {
    for (int m = 1; m <= count; ++m) {
        const MenuRecord& menu = menuAt(m);
        if (menu.titleState == 1 && upperCase(menu.titleKey) == typed) return m;
    }
    return 0;
}

// One run of the menus as a state machine: each step looks at Alt and reads at most one key for
// the transition of the current state. Alt is looked at before each read, as a press or release
// of Alt alone shows only between two reads.
class MenuMachine {
  public:
    explicit MenuMachine(int count) : count_(count) {}

    MenuResult run() {
        while (state_ != MenuState::Ended) step();
        barToNormal(count_);
        return result_;
    }

  private:
    enum class MenuState {
        BarInactive,    // keys shown while Alt is held, no title highlighted
        BarActive,      // one title highlighted with its key
        DropDownOpen,   // the current menu's drop-down is open
        AltInDropDown,  // Alt pressed anew in the drop-down: a key, or Alt let go alone
        Ended,
    };

    void step() {
        switch (state_) {
            case MenuState::BarInactive:
            case MenuState::BarActive:
                barStep();
                break;
            case MenuState::DropDownOpen:
                dropDownStep();
                break;
            case MenuState::AltInDropDown:
                altInDropDownStep();
                break;
            case MenuState::Ended:
                break;
        }
    }

    void end(MenuEnd how) {
        result_.end = how;
        state_ = MenuState::Ended;
    }

    // --- The bar -------------------------------------------------------------------------------

    void barStep() {
        trackAltOnBar();
        if (state_ == MenuState::Ended) return;
        onBarKey(readKey());
    }

    void trackAltOnBar() {
        const bool held = altHeld();
        if (held && !altDown_) onAltPressedOnBar();
        if (!held && altDown_) onAltReleasedOnBar();
    }

    void onAltPressedOnBar() {
        altDown_ = true;
        keyHandled_ = false;
        if (keysShown_) return;
        showTitleKeys(count_);
        keysShown_ = true;
    }

    // Alt let go with no key handled while it was down: the first time it makes the bar active,
    // on the active bar it leaves the menus.
    void onAltReleasedOnBar() {
        altDown_ = false;
        if (keyHandled_) return;
        if (state_ == MenuState::BarActive) {
            end(MenuEnd::AltReleased);
            return;
        }
        state_ = MenuState::BarActive;
        highlightTitle(current_, true);
    }

    void onBarKey(const std::string& key) {
        if (key.empty() || key == kKeySpace) return;
        if (key == kKeyEsc) {
            end(MenuEnd::Escaped);
            return;
        }
        if (isOpenKey(key)) {
            keyHandled_ = true;
            openDropDown();
            return;
        }
        if (isSideKey(key)) {
            keyHandled_ = true;
            moveOnBar(sideStep(key));
            return;
        }
        onTitleKey(key);
    }

    void moveOnBar(int step) {
        drawTitleNormal(current_);
        current_ = wrapMenu(current_, step, count_);
        activateBar();
    }

    void activateBar() {
        state_ = MenuState::BarActive;
        showTitleKeys(count_);
        highlightTitle(current_, true);
    }

    void onTitleKey(const std::string& key) {
        const std::string typed = upperCase(altHeld() ? AltKeyLetter(key) : key);
        if (typed.empty()) return;
        const int m = titleWithKey(typed, count_);
        if (m == 0) return;
        keyHandled_ = true;
        drawTitleNormal(current_);
        current_ = m;
        openDropDown();
    }

    // Opening does nothing for a disabled title or a menu without items.
    void openDropDown() {
        if (!canOpen(current_)) return;
        highlightTitle(current_, false);
        heldSinceOpen_ = altHeld();
        item_ = 1;
        drawDropDown(current_);
        highlightItem(current_, item_);
        state_ = MenuState::DropDownOpen;
    }

    // --- The drop-down -------------------------------------------------------------------------

    void dropDownStep() {
        const bool held = altHeld();
        if (heldSinceOpen_ && !held) heldSinceOpen_ = false;
        if (!heldSinceOpen_ && held) {
            state_ = MenuState::AltInDropDown;
            return;
        }
        const std::string key = readKey();
        if (key.empty()) return;
        // Alt held since the drop-down opened: the keys typed meanwhile stand for their letters.
        onDropDownKey(heldSinceOpen_ && altHeld() ? AltKeyLetter(key) : key);
    }

    void altInDropDownStep() {
        const std::string key = readKey();
        if (key.empty()) {
            if (!altHeld()) backToBar();
            return;
        }
        state_ = MenuState::DropDownOpen;
        const std::string letter = AltKeyLetter(key);
        heldSinceOpen_ = altHeld();
        onDropDownKey(letter);
    }

    void backToBar() {
        closeDropDown(current_);
        altDown_ = false;
        activateBar();
    }

    void onDropDownKey(const std::string& key) {
        if (key.empty() || key == kKeySpace) return;
        if (key == kKeyEnter) {
            onEnterInDropDown();
            return;
        }
        if (key == kKeyEsc) {
            closeDropDown(current_);
            end(MenuEnd::Escaped);
            return;
        }
        if (isUpDownKey(key)) {
            moveHighlight(stepItem(current_, item_, upDownStep(key)));
            return;
        }
        if (isSideKey(key)) {
            moveToNeighbour(sideStep(key));
            return;
        }
        onItemKey(upperCase(key));
    }

    // Enter on a disabled item leaves the drop-down open and the highlight where it is.
    void onEnterInDropDown() {
        if (itemAt(current_, item_).state == 1) choose(item_);
    }

    void moveHighlight(int item) {
        unhighlightItem(current_, item_);
        item_ = item;
        highlightItem(current_, item_);
    }

    // A disabled item whose key matches takes the highlight and the scan goes on, so that a later
    // enabled match still wins.
    void onItemKey(const std::string& typed) {
        const int count = menuAt(current_).itemCount;
        for (int i = 1; i <= count; ++i) {
            const MenuItemRecord& it = itemAt(current_, i);
            if (upperCase(it.key) != typed) continue;
            if (it.state == 1) {
                choose(i);
                return;
            }
            moveHighlight(i);
        }
    }

    void choose(int item) {
        closeDropDown(current_);
        result_.menu = current_;
        result_.item = item;
        end(MenuEnd::Chosen);
    }

    // Left and Right follow from drop-down to drop-down; a neighbour that cannot open leaves the
    // bar active on its title.
    void moveToNeighbour(int step) {
        closeDropDown(current_);
        drawTitleNormal(current_);
        current_ = wrapMenu(current_, step, count_);
        if (canOpen(current_))
            openDropDown();
        else
            activateBar();
    }

    const int count_;
    MenuState state_ = MenuState::BarInactive;
    int current_ = 1;
    int item_ = 0;
    bool keysShown_ = false;
    bool altDown_ = false;
    bool keyHandled_ = false;
    bool heldSinceOpen_ = false;
    MenuResult result_;
};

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

MenuPolled MenuPollChoice() {
    MenuPolled polled;
    polled.key = readKey();
    if (!ShiftKeyDown(kShiftBitAlt)) return polled;
    polled.menus = MenuRun();
    MenuChoice(1);  // taken here, as the caller acts on the returned choice
    return polled;
}

MenuResult MenuRun() {
    CursorArrows arrows;
    int count = 0;
    for (int m = 1; m <= kMenuCount; ++m)
        if (!menuAt(m).titleKey.empty()) ++count;
    MenuBar.pendingMenu = 1;
    MenuBar.pendingItem = 0;
    const MenuResult result = count == 0 ? MenuResult{} : MenuMachine(count).run();
    MenuBar.pendingMenu = result.menu;
    MenuBar.pendingItem = result.item;
    return result;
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

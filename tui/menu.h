#pragma once
// The pull-down menus of row 1: up to ten menus of up to twenty items. The application defines
// them, draws the bar, and calls MenuPoll instead of reading the keyboard; while Alt is held
// MenuPoll runs MenuRun, the menus' own keyboard loop. MenuRun returns how the menus ended and
// what was chosen, and also leaves the choice pending for MenuChoice to tell.
#include <array>
#include <optional>
#include <string>

namespace tolmak {

inline constexpr int kMenuCount = 10;
inline constexpr int kMenuItemCount = 20;
inline constexpr int kMenuSaveSlot = 1000;

struct MenuItemRecord {
    std::string text;  // "-" makes the item a separator line
    std::string key;   // one character, or empty
    int keyPosition = 0;
    int state = 0;  // 1 enabled, any other value disabled
};

struct MenuRecord {
    std::string title;
    std::string titleKey;
    int titleState = 0;
    int titleStart = 0, titleEnd = 0;
    int dropLeft = 0, dropRight = 0, dropTop = 0, dropBottom = 0;
    int longestItem = 0;
    int itemCount = 0;
    std::array<MenuItemRecord, kMenuItemCount + 1> items;  // 1-based
};

struct MenuBarRecord {
    std::array<MenuRecord, kMenuCount + 1> menus;  // 1-based
    int pendingMenu = 0, pendingItem = 0;
    int lastMenu = 0, lastItem = 0;
};

// How a run of the menus ended.
enum class MenuEnd {
    NoMenus,      // no title has a key: nothing to run
    Chosen,       // Enter on an enabled item, or an item's key
    Escaped,      // Esc on the bar or in a drop-down
    AltReleased,  // Alt pressed and let go alone on the active bar
};

// What MenuRun returns: menu and item are the choice, 0 and 0 unless it ended Chosen.
struct MenuResult {
    MenuEnd end = MenuEnd::NoMenus;
    int menu = 0;
    int item = 0;
    bool chosen() const { return end == MenuEnd::Chosen; }
};

// One pass of MenuPollChoice: the key read, and how the menus ended when Alt made them run.
struct MenuPolled {
    std::string key;
    std::optional<MenuResult> menus;
};

extern MenuBarRecord MenuBar;
// The twelve colours, numbered 1-12 as MenuColours takes them (index 0 unused).
extern std::array<int, 13> MenuPalette;

void MenuItemDefine(int menu, int item, int state, const std::string& text, int keyPosition);
void MenuSetState(int menu, int item, int state);
void MenuColours(int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, int c9, int c10,
                 int c11, int c12);
void MenuDrawBar();
std::string MenuPoll();
// MenuPoll for a caller that acts on the returned choice: the choice is taken as MenuChoice(1)
// takes it, so none is left pending.
MenuPolled MenuPollChoice();
MenuResult MenuRun();
int MenuChoice(int query);

// For tests: no menus, no choice, the palette zero.
void resetMenus();

}  // namespace tolmak

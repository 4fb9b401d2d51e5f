#include "tui/list_box.h"

#include <algorithm>
#include <cctype>

#include "tui/keyboard.h"
#include "tui/screen.h"

namespace tolmak {

namespace {

struct ListState {
    int left, right, top, bottom;
    const std::vector<std::string>& items;
    int foreground, background, highlightForeground, highlightBackground;
    int count = 0;
    int visible = 0;
    int first = 1;
    int current = 1;
    int bar = 1;

    int upperBound() const { return static_cast<int>(items.size()); }
    const std::string& item(int index) const { return items[static_cast<std::size_t>(index - 1)]; }

    void writeItem(int index, int row) const {
        std::string text = item(index);
        text.resize(static_cast<std::size_t>(std::max(right - left - 2, 0)), ' ');
        printAt(top + row, left + 2, text, foreground, background);
    }

    void drawView() const {
        for (int row = 1; row <= visible; ++row) {
            const int index = first + row - 1;
            if (index > upperBound()) break;
            writeItem(index, row);
        }
    }

    void highlight(bool on) const {
        const int row = top + bar;
        if (on)
            ShadeRect(left + 1, right - 1, row, row, highlightForeground, highlightBackground);
        else
            ShadeRect(left + 1, right - 1, row, row, foreground, background);
    }

    void redraw() const {
        drawView();
        highlight(true);
    }

    void up() {
        if (current == 1) return;
        highlight(false);
        if (bar > 1) {
            --bar;
        } else {
            ScrollRect(left + 1, right - 1, top + 1, bottom - 1, -1, background);
            --first;
            writeItem(current - 1, 1);
        }
        --current;
        highlight(true);
    }

    void down() {
        if (current == count) return;
        highlight(false);
        if (bar < visible) {
            ++bar;
        } else if (!item(current + 1).empty()) {
            ScrollRect(left + 1, right - 1, top + 1, bottom - 1, 1, background);
            ++first;
            writeItem(current + 1, visible);
        }
        ++current;
        highlight(true);
    }

    void pageUp() {
        highlight(false);
        if (first > visible) {
            first -= visible;
            current = first;
            bar = 1;
        } else if (current > 1) {
            first = current = bar = 1;
        }
        redraw();
    }

    void pageDown() {
        if (first + 2 * visible >= count && !(current < count && count > visible)) return;
        highlight(false);
        if (first + 2 * visible < count) {
            first += visible;
            current = first;
            bar = 1;
        } else if (current < count && count > visible) {
            first = count - visible + 1;
            current = count;
            bar = visible;
        }
        redraw();
    }

    void home() {
        if (current <= 1) return;
        highlight(false);
        first = current = bar = 1;
        redraw();
    }

    void end() {
        if (current >= count) return;
        highlight(false);
        current = count;
        if (count > visible) {
            first = count - visible + 1;
            bar = visible;
        } else {
            bar = count;
        }
        redraw();
    }

    static char upperCase(char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }

    void search(const std::string& key) {
        if (key.size() != 1) return;
        const char wanted = upperCase(key[0]);
        int index = current == count ? 1 : current + 1;
        for (int tries = 0; tries < count; ++tries) {
            const std::string& text = item(index);
            if (!text.empty() && upperCase(text[0]) == wanted) {
                highlight(false);
                current = index;
                if (index < first || index > first + visible - 1) {
                    if (index + visible - 1 > count)
                        first = std::max(count - visible + 1, 1);
                    else
                        first = index;
                    bar = index - first + 1;
                    redraw();
                } else {
                    bar = index - first + 1;
                    highlight(true);
                }
                return;
            }
            index = index == count ? 1 : index + 1;
        }
    }
};

}  // namespace

int listCount(const std::vector<std::string>& items) {
    const int upper = static_cast<int>(items.size());
    int count = 2;
    while (count < upper && !items[static_cast<std::size_t>(count)].empty()) ++count;
    return count;
}

int ListBox(int left, int right, int top, int bottom, const std::vector<std::string>& items,
            const std::string& title, int shadow, int frameStyle, int foreground, int background,
            int highlightForeground, int highlightBackground) {
    // A list needs items 1 and 2; a shorter array is taken as if empty entries followed.
    std::vector<std::string> padded = items;
    if (padded.size() < 2) padded.resize(2);
    ListState list{left,
                   right,
                   top,
                   bottom,
                   padded,
                   foreground,
                   background,
                   highlightForeground,
                   highlightBackground};
    list.count = listCount(padded);
    list.visible = bottom - top - 1;

    SaveRect(left, right + 2, top, bottom + 1, kListSaveSlot);
    DrawPanel(left, right, top, bottom, shadow, frameStyle, foreground, background);
    const int titleLength = static_cast<int>(title.size());
    printAt(top, halfToEven(2 * left + (right - left - 1 - titleLength + 2)), title, foreground,
            background);
    list.redraw();

    int result = 0;
    for (;;) {
        const std::string key = readKey();
        if (key.empty()) continue;
        if (key == kKeyEnter) {
            result = list.current;
            break;
        }
        if (key == kKeyEsc) break;
        if (key == kKeyUp)
            list.up();
        else if (key == kKeyDown)
            list.down();
        else if (key == kKeyPageUp)
            list.pageUp();
        else if (key == kKeyPageDown)
            list.pageDown();
        else if (key == kKeyHome)
            list.home();
        else if (key == kKeyEnd)
            list.end();
        else
            list.search(key);
    }
    RestoreRect(left, right + 2, top, bottom + 1, kListSaveSlot);
    return result;
}

}  // namespace tolmak

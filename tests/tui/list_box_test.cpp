/*
 * Runs a list box with keys queued beforehand and checks the item number it returns, or the screen
 * it leaves when the keys run out. Item numbers count from 1, and 0 means Escape. With ten visible
 * rows, the bar alone moves while it is inside the view, and at the edges the items scroll under
 * it.
 */
#include "tui/list_box.h"

#include "tests/tui/headless_fixture.h"
#include "tui/keyboard.h"

namespace tolmak {
namespace {

class ListBoxTest : public testing::HeadlessTest {
  protected:
    // A panel from column 10 to 40 and row 3 to 14: ten visible rows.
    int run(const std::vector<std::string>& items, std::initializer_list<std::string_view> keys) {
        press(keys);
        return ListBox(10, 40, 3, 14, items, "Files", 1, kFrameDouble, kBlack, kLightGrey, kWhite,
                       kBlue);
    }
    void runUntilKeysRunOut(const std::vector<std::string>& items,
                            std::initializer_list<std::string_view> keys) {
        // The exception leaves the list on the screen, bar included, for shown and barOn to read.
        // Tests that go on call resetKeyboard before queuing more keys.
        EXPECT_THROW(run(items, keys), KeyScriptExhausted);
    }
    // The item text shown on a row inside the frame, and whether the bar is on it.
    std::string shown(int listRow) { return trimTrailing(text(3 + listRow, 12, 28)); }
    bool barOn(int listRow) {
        return attr(3 + listRow, 11) == 0x1F && attr(3 + listRow, 39) == 0x1F;
    }

    static std::vector<std::string> numbered(int n) {
        std::vector<std::string> items;
        for (int i = 1; i <= n; ++i) items.push_back("item" + std::to_string(i));
        return items;
    }
};

TEST_F(ListBoxTest, CountRule) {
    // An empty string ends the count from the third entry on; the first two count even when empty,
    // so one real entry gives 2.
    EXPECT_EQ(listCount({"a", "", "", ""}), 2);
    EXPECT_EQ(listCount({"a", "b", "c", "", "e"}), 3);
    EXPECT_EQ(listCount({"a", "b", "c"}), 3);
    EXPECT_EQ(listCount({"", ""}), 2);
}

TEST_F(ListBoxTest, ThirtyItemsPageByTen) {
    const auto items = numbered(30);
    runUntilKeysRunOut(items, {"PageDown"});
    EXPECT_EQ(shown(1), "item11");
    EXPECT_EQ(shown(10), "item20");
    EXPECT_TRUE(barOn(1));
    resetKeyboard();

    runUntilKeysRunOut(items, {"PageDown", "PageDown"});
    // The second PageDown reaches the last view, items 21 to 30, and puts the bar on its bottom
    // row instead of the top.
    EXPECT_EQ(shown(1), "item21");
    EXPECT_EQ(shown(10), "item30");
    EXPECT_TRUE(barOn(10));
    EXPECT_FALSE(barOn(1));
    resetKeyboard();

    EXPECT_EQ(run(items, {"PageDown", "PageDown", "PageDown", "Enter"}), 30);
    EXPECT_EQ(run(items, {"PageDown", "Enter"}), 11);
    EXPECT_EQ(run(items, {"End", "PageUp", "Enter"}), 11);
    EXPECT_EQ(run(items, {"PageDown", "PageUp", "Enter"}), 1);
    EXPECT_EQ(run(items, {"End", "Home", "Enter"}), 1);
}

TEST_F(ListBoxTest, TheTitleAndTheHighlightBar) {
    runUntilKeysRunOut(numbered(3), {});
    // 10 + (40 - 10 - 1 - 5 + 2) / 2 = 23.
    EXPECT_EQ(text(3, 23, 5), "Files");
    EXPECT_EQ(ch(3, 22), kCharDoubleHorizontal);
    EXPECT_EQ(shown(1), "item1");
    EXPECT_TRUE(barOn(1));
    EXPECT_EQ(attr(4, 10), 0x70);  // the frame keeps the list colours
    EXPECT_EQ(attr(5, 11), 0x70);
    EXPECT_EQ(attr(15, 13), 0x08);  // shadow
}

TEST_F(ListBoxTest, EscRestoresTheScreenWhateverIsHighlighted) {
    fillPattern();
    const TextGrid before = grid();
    EXPECT_EQ(run(numbered(30), {"Down", "Down", "PageDown", "Escape"}), 0);
    EXPECT_EQ(grid(), before);
    EXPECT_FALSE(slotHoldsRect(kListSaveSlot));
}

TEST_F(ListBoxTest, OneRealEntryGivesTwoSelectableRows) {
    const std::vector<std::string> items = {"only", "", "", ""};
    EXPECT_EQ(run(items, {"Down", "Enter"}), 2);
    // The bar stops on the second row, which is empty, and does not wrap.
    EXPECT_EQ(run(items, {"Down", "Down", "Enter"}), 2);
}

TEST_F(ListBoxTest, FourItemsInTenRows) {
    const auto items = numbered(4);
    runUntilKeysRunOut(items, {"PageDown"});
    // All four items are already in view, so PageDown leaves the bar where it is.
    EXPECT_TRUE(barOn(1));
    resetKeyboard();
    runUntilKeysRunOut(items, {"End"});
    EXPECT_TRUE(barOn(4));
    EXPECT_EQ(shown(1), "item1");
    resetKeyboard();
    EXPECT_EQ(run(items, {"End", "Enter"}), 4);
}

TEST_F(ListBoxTest, ArrowsScrollByOneLineAtTheEdges) {
    const auto items = numbered(12);
    runUntilKeysRunOut(
        items, {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
    // Nine presses take the bar to row 10 and the tenth scrolls the view by one. Row 9 is checked
    // because the old bar scrolls up to it and has to be painted over.
    EXPECT_EQ(shown(1), "item2");
    EXPECT_EQ(shown(10), "item11");
    EXPECT_TRUE(barOn(10));
    EXPECT_FALSE(barOn(9));
    resetKeyboard();
    EXPECT_EQ(run(items, {"End", "Down", "Enter"}), 12);
    EXPECT_EQ(run(items, {"Up", "Enter"}), 1);

    runUntilKeysRunOut(items, {"End", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"});
    // End shows items 3 to 12; nine presses reach row 1 and the tenth brings in item2.
    EXPECT_EQ(shown(1), "item2");
    EXPECT_TRUE(barOn(1));
    EXPECT_FALSE(barOn(2));
}

TEST_F(ListBoxTest, FirstLetterSearch) {
    const std::vector<std::string> items = {"alpha",   "beta",   "apple", "berry",
                                            "avocado", "cherry", "",      ""};
    EXPECT_EQ(run(items, {"b", "Enter"}), 2);
    // The search starts behind the current item, so a typed on alpha finds apple, item 3. Case is
    // ignored, and with no match the bar stays.
    EXPECT_EQ(run(items, {"a", "Enter"}), 3);
    EXPECT_EQ(run(items, {"A", "a", "a", "Enter"}), 1);  // wraps from the end
    EXPECT_EQ(run(items, {"c", "c", "Enter"}), 6);       // the only one: stays
    EXPECT_EQ(run(items, {"z", "Enter"}), 1);

    // A match outside the view moves the view; near the end it shows the last ten items.
    std::vector<std::string> many = numbered(30);
    many[24] = "zebra";
    runUntilKeysRunOut(many, {"z"});
    // zebra is item 25. A view starting there would hold just six items, so it starts at 30 - 9 =
    // 21 and the bar lands on row 5. yak, item 15, has enough items after it to be the top row.
    EXPECT_EQ(shown(1), "item21");
    EXPECT_TRUE(barOn(5));
    resetKeyboard();
    many[14] = "yak";
    runUntilKeysRunOut(many, {"y"});
    EXPECT_EQ(shown(1), "yak");
    EXPECT_TRUE(barOn(1));
}

}  // namespace
}  // namespace tolmak

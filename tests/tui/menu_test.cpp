#include "tests/tui/headless_fixture.h"
#include "tui/keyboard.h"

namespace tolmak {
namespace {

class MenuTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        const struct {
            int menu, item;
            const char* text;
            int key;
        } items[] = {
            {1, 0, "File", 1},
            {1, 1, "Open Program", 1},
            {1, 2, "Save Program", 1},
            {1, 3, "Open Data", 2},
            {1, 4, "Save Data", 3},
            {1, 5, "-", 1},
            {1, 6, "Edit Program", 1},
            {1, 7, "Fill Program", 1},
            {1, 8, "Edit Data", 4},
            {1, 9, "Fill Data", 2},
            {1, 10, "Clear Buffer", 1},
            {1, 11, "-", 1},
            {1, 12, "About", 1},
            {1, 13, "-", 1},
            {1, 14, "Exit", 2},
            {2, 0, "Settings", 1},
            {2, 1, "Device", 1},
            {2, 2, "Fuses", 1},
            {2, 3, "ID", 1},
            {2, 4, "-", 1},
            {2, 5, "Hardware", 1},
            {2, 6, "Other", 1},
            {2, 7, "-", 1},
            {2, 8, "Save ", 1},
        };
        for (const auto& i : items) MenuItemDefine(i.menu, i.item, 1, i.text, i.key);
        MenuColours(0, 7, 0, 7, 0, 7, 15, 0, 8, 7, 15, 15);
        SetColour(kWhite, kBlue);
        FillRect(1, 80, 2, 25);
        MenuDrawBar();
        before_ = grid();
    }

    // Runs the menus until the posted keys are used up, leaving the screen as it is then.
    static void runUntilKeysRunOut() { EXPECT_THROW(MenuRun(), KeyScriptExhausted); }

    static std::pair<int, int> takeChoice() {
        if (!MenuChoice(0)) return {0, 0};
        const int menu = MenuChoice(1);
        return {menu, MenuChoice(2)};
    }

    TextGrid before_;
};

TEST_F(MenuTest, BarColumnsOfFileAndSettings) {
    EXPECT_EQ(MenuBar.menus[1].titleStart, 3);
    EXPECT_EQ(MenuBar.menus[1].titleEnd, 6);
    EXPECT_EQ(MenuBar.menus[2].titleStart, 9);
    EXPECT_EQ(MenuBar.menus[2].titleEnd, 16);
    EXPECT_EQ(text(1, 1, 17), "  File  Settings ");
    EXPECT_EQ(attr(1, 1), 0x70);
    EXPECT_EQ(attr(1, 80), 0x70);

    // Holding Alt shows the keys; letting it go alone highlights the title block 2-7.
    press({"C-Space"});
    runUntilKeysRunOut();
    EXPECT_EQ(attr(1, 3), 0x0F);  // the key: 7 on 8
    EXPECT_EQ(attr(1, 2), 0x07);  // the block: 6 on 8
    EXPECT_EQ(attr(1, 7), 0x07);
    EXPECT_EQ(attr(1, 8), 0x70);
    EXPECT_EQ(attr(1, 9), 0x7F);  // the key of Settings shown: 7 on 6
    EXPECT_EQ(attr(1, 10), 0x70);
}

TEST_F(MenuTest, FourteenItemDropDownBox) {
    const MenuRecord& file = MenuBar.menus[1];
    EXPECT_EQ(file.longestItem, 12);
    EXPECT_EQ(file.dropLeft, 2);
    EXPECT_EQ(file.dropRight, 18);
    EXPECT_EQ(file.dropTop, 2);
    EXPECT_EQ(file.dropBottom, 17);

    press({"M-f"});
    EXPECT_THROW(MenuPoll(), KeyScriptExhausted);
    EXPECT_EQ(ch(2, 2), kCharSingleTopLeft);
    EXPECT_EQ(ch(2, 18), kCharSingleTopRight);
    EXPECT_EQ(ch(17, 2), kCharSingleBottomLeft);
    EXPECT_EQ(ch(17, 18), kCharSingleBottomRight);
    EXPECT_EQ(text(3, 4, 12), "Open Program");
    EXPECT_EQ(text(16, 4, 4), "Exit");
    EXPECT_EQ(text(7, 2, 17), "\xC3" + std::string(15, '\xC4') + "\xB4");
    EXPECT_EQ(attr(7, 2), 0x70);
    // Item 1 highlighted (7 on 8), item 2 plain with its key in 12 on 4.
    EXPECT_EQ(attr(3, 3), 0x0F);
    EXPECT_EQ(attr(3, 17), 0x0F);
    EXPECT_EQ(attr(4, 5), 0x70);
    EXPECT_EQ(attr(4, 4), 0x7F);
    // The title is highlighted without its key.
    EXPECT_EQ(attr(1, 3), 0x07);
    // The shadow, two columns right and one row down.
    EXPECT_EQ(attr(3, 19), 0x08);
    EXPECT_EQ(attr(18, 20), 0x08);
    EXPECT_EQ(attr(18, 3), before_[17 * 80 + 2].attr);
}

TEST_F(MenuTest, AltFThenAnItemLetterChoosesIt) {
    for (auto keys : {std::vector<std::string>{"M-f", "o"}, std::vector<std::string>{"M-f", "M-o"},
                      std::vector<std::string>{"M-F", "O"}}) {
        for (const auto& k : keys) press({k});
        EXPECT_EQ(MenuPoll(), "");
        EXPECT_EQ(takeChoice(), std::make_pair(1, 1)) << keys[1];
        EXPECT_EQ(grid(), before_);
        EXPECT_FALSE(slotHoldsRect(kMenuSaveSlot));
        while (keyboardInputWaiting()) readKey();
    }
}

TEST_F(MenuTest, AltPressedAndReleasedTwiceLeavesTheBarAsItWas) {
    press({"C-Space", "C-Space"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(0), 0);
    EXPECT_EQ(grid(), before_);
}

TEST_F(MenuTest, UpAndDownWrapAndSkipSeparators) {
    press({"M-f", "Up", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 14));

    press({"M-f", "Down", "Down", "Down", "Down", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 6));

    press({"M-f", "Up", "Up", "Enter"});  // from Exit over the separator to About
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 12));

    press({"M-f", "Up", "Down", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 1));
}

TEST_F(MenuTest, AFirstItemThatIsASeparatorIsSkippedOnOpening) {
    MenuItemDefine(3, 0, 1, "Tools", 1);
    MenuItemDefine(3, 1, 1, "-", 1);
    MenuItemDefine(3, 2, 1, "Report", 1);
    MenuItemDefine(3, 3, 1, "Count", 1);
    press({"M-t", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(3, 2));
}

TEST_F(MenuTest, EnterOnADisabledItemKeepsTheDropDownOpen) {
    MenuSetState(1, 2, 0);
    press({"M-f", "Down", "Enter"});
    runUntilKeysRunOut();
    EXPECT_TRUE(slotHoldsRect(kMenuSaveSlot));
    EXPECT_EQ(attr(4, 3), 0x07);  // the disabled item highlighted: 10 on 8
    EXPECT_EQ(attr(3, 3), 0x70);  // item 1 no longer highlighted
    press({"Escape"});
    resetKeyboard();
    resetScreenToolkit();

    press({"M-f", "Down", "Enter", "Escape"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(0), 0);
}

TEST_F(MenuTest, DisabledItemsAreDrawnGreyAndTheirKeyOnlyMovesTheHighlight) {
    MenuSetState(1, 7, 0);  // "Fill Program", key F
    MenuSetState(1, 9, 1);  // "Fill Data", key i
    press({"M-f", "f"});
    runUntilKeysRunOut();
    EXPECT_EQ(attr(9, 4), 0x07);  // Fill Program highlighted though disabled
    resetScreenToolkit();
    resetKeyboard();
    SetUp();

    // A later enabled match wins over a disabled one.
    MenuItemDefine(3, 0, 1, "Zoo", 1);
    MenuItemDefine(3, 1, 0, "Alpha", 1);
    MenuItemDefine(3, 2, 1, "Apple", 1);
    press({"M-z", "a"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(3, 2));
}

TEST_F(MenuTest, ASeparatorWithKeyPositionOneIsChosenByMinus) {
    press({"M-f", "-"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 5));
}

TEST_F(MenuTest, LeftAndRightMoveBetweenMenusWithWrapAround) {
    press({"M-f", "Right", "Down", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(2, 2));

    press({"M-f", "Left", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(2, 1));

    // On the bar: Alt alone activates it, Right moves, Enter opens.
    press({"C-Space", "Right", "Right", "Enter", "Enter"});
    MenuPoll();
    EXPECT_EQ(takeChoice(), std::make_pair(1, 1));
    EXPECT_EQ(grid(), before_);
}

TEST_F(MenuTest, AltInAnOpenDropDownGoesBackToTheBar) {
    press({"M-s", "C-Space"});
    runUntilKeysRunOut();
    EXPECT_FALSE(slotHoldsRect(kMenuSaveSlot));
    EXPECT_EQ(attr(1, 9), 0x0F);  // Settings highlighted with its key
    EXPECT_EQ(attr(1, 8), 0x07);
    resetKeyboard();

    press({"M-s", "C-Space", "C-Space"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(0), 0);
    EXPECT_EQ(grid(), before_);
}

TEST_F(MenuTest, EscapeEndsWithoutChoiceAndDisabledTitlesDoNotOpen) {
    MenuSetState(2, 0, 0);
    MenuDrawBar();
    EXPECT_EQ(attr(1, 9), 0x78);  // a disabled title: 9 on 6
    const std::string bar = row(1);
    press({"M-s", "Escape"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(0), 0);
    EXPECT_FALSE(slotHoldsRect(kMenuSaveSlot));
    EXPECT_EQ(row(1), bar);
    for (int c = 9; c <= 16; ++c) EXPECT_EQ(attr(1, c), 0x78) << c;
    EXPECT_EQ(attr(3, 10), 0x1F);  // no drop-down was drawn over the desktop
}

TEST_F(MenuTest, MenuChoiceQueries) {
    press({"M-s", "h"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(0), -1);
    EXPECT_EQ(MenuChoice(1), 2);
    EXPECT_EQ(MenuChoice(0), 0);
    EXPECT_EQ(MenuChoice(2), 5);
    EXPECT_EQ(MenuChoice(1), 0);
    EXPECT_EQ(MenuChoice(2), 0);
    EXPECT_EQ(MenuChoice(7), 0);
}

TEST_F(MenuTest, PollWithoutAltReturnsTheKey) {
    type("x");
    EXPECT_EQ(MenuPoll(), "x");
    EXPECT_EQ(MenuChoice(0), 0);
    EXPECT_EQ(grid(), before_);
}

TEST_F(MenuTest, TheRunReturnsHowItEndedAndTheChoiceIsTakenWithIt) {
    const struct {
        std::vector<std::string> keys;
        MenuEnd end;
        int menu, item;
    } cases[] = {
        {{"M-s", "h"}, MenuEnd::Chosen, 2, 5},
        {{"M-f", "Down", "Enter"}, MenuEnd::Chosen, 1, 2},
        {{"C-Space", "Right", "Enter", "Up", "Enter"}, MenuEnd::Chosen, 2, 8},
        {{"M-f", "Escape"}, MenuEnd::Escaped, 0, 0},
        {{"C-Space", "Escape"}, MenuEnd::Escaped, 0, 0},
        {{"C-Space", "C-Space"}, MenuEnd::AltReleased, 0, 0},
        {{"M-s", "C-Space", "C-Space"}, MenuEnd::AltReleased, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string script = ::testing::PrintToString(c.keys);
        for (const auto& k : c.keys) press({k});
        const MenuPolled polled = MenuPollChoice();
        ASSERT_TRUE(polled.menus.has_value()) << script;
        EXPECT_EQ(polled.key, "") << script;
        EXPECT_EQ(polled.menus->end, c.end) << script;
        EXPECT_EQ(polled.menus->chosen(), c.end == MenuEnd::Chosen) << script;
        EXPECT_EQ(std::make_pair(polled.menus->menu, polled.menus->item),
                  std::make_pair(c.menu, c.item))
            << script;
        // Taken as MenuChoice(1) takes it: nothing pending, the item is the last taken.
        EXPECT_EQ(MenuChoice(0), 0) << script;
        EXPECT_EQ(MenuChoice(2), c.item) << script;
        EXPECT_EQ(grid(), before_) << script;
        while (keyboardInputWaiting()) readKey();
    }
}

TEST_F(MenuTest, ThePollWithoutAltRunsNoMenusAndLeavesAPendingChoice) {
    press({"M-s", "h"});
    MenuPoll();  // a choice left pending for MenuChoice
    type("x");
    const MenuPolled polled = MenuPollChoice();
    EXPECT_EQ(polled.key, "x");
    EXPECT_FALSE(polled.menus.has_value());
    EXPECT_EQ(takeChoice(), std::make_pair(2, 5));
}

TEST_F(MenuTest, MenuRunWithoutMenusEndsAtOnceWithNoChoice) {
    resetMenus();
    const MenuResult result = MenuRun();
    EXPECT_EQ(result.end, MenuEnd::NoMenus);
    EXPECT_FALSE(result.chosen());
    EXPECT_EQ(MenuChoice(0), 0);
}

}  // namespace
}  // namespace tolmak

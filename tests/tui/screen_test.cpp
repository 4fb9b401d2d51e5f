#include "tests/tui/headless_fixture.h"

namespace tolmak {
namespace {

using ScreenTest = testing::HeadlessTest;

TEST_F(ScreenTest, ColourAttributeKeepsBlinkInBitSevenAndShadeDropsIt) {
    EXPECT_EQ(ColourAttribute(kBlack, kLightGrey), 0x70);
    EXPECT_EQ(ColourAttribute(kWhite, kBlue), 0x1F);
    EXPECT_EQ(ColourAttribute(kYellow + kBlinking, kBlue), 0x9E);
    // A background of 8-15 sets bit 7 as well, as the PC does.
    EXPECT_EQ(ColourAttribute(kBlack, kDarkGrey), 0x80);

    printAt(5, 10, "abc", kWhite, kBlue);
    ShadeRect(10, 11, 5, 5, kYellow + kBlinking, kRed);
    EXPECT_EQ(text(5, 10, 3), "abc");
    EXPECT_EQ(attr(5, 10), 0x4E);
    EXPECT_EQ(attr(5, 11), 0x4E);
    EXPECT_EQ(attr(5, 12), 0x1F);
}

TEST_F(ScreenTest, ShadeRectWithCornersReversedChangesNothing) {
    fillPattern();
    const TextGrid before = grid();
    ShadeRect(10, 9, 3, 4, kWhite, kRed);
    ShadeRect(3, 4, 10, 9, kWhite, kRed);
    EXPECT_EQ(grid(), before);
}

TEST_F(ScreenTest, FramesTwoWideHaveNoRunAndTwoHighNoSides) {
    SetColour(kWhite, kBlue);
    DrawFrame(10, 11, 3, 6, kFrameSingle);
    EXPECT_EQ(ch(3, 10), kCharSingleTopLeft);
    EXPECT_EQ(ch(3, 11), kCharSingleTopRight);
    EXPECT_EQ(ch(6, 10), kCharSingleBottomLeft);
    EXPECT_EQ(ch(6, 11), kCharSingleBottomRight);
    for (int r = 4; r <= 5; ++r) {
        EXPECT_EQ(ch(r, 10), kCharSingleVertical);
        EXPECT_EQ(ch(r, 11), kCharSingleVertical);
    }
    EXPECT_EQ(ch(3, 12), ' ');

    DrawFrame(20, 25, 10, 11, kFrameDouble);
    EXPECT_EQ(text(10, 20, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(text(11, 20, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
    EXPECT_EQ(ch(12, 20), ' ');
    EXPECT_EQ(attr(10, 20), 0x1F);

    const TextGrid before = grid();
    DrawFrame(30, 40, 2, 8, kFrameNone);
    EXPECT_EQ(grid(), before);
}

TEST_F(ScreenTest, PanelShadowOnlyForFlagOne) {
    printAt(5, 12, "XYZ", kWhite, kBlue);
    DrawPanel(2, 10, 2, 4, 1, kFrameSingle, kBlack, kLightGrey);
    // The shadow: two columns right of the panel and one row below, dark grey on black, text kept.
    EXPECT_EQ(attr(5, 12), 0x08);
    EXPECT_EQ(ch(5, 12), 'X');
    EXPECT_EQ(attr(3, 11), 0x08);
    EXPECT_EQ(attr(3, 13), 0x07);
    EXPECT_EQ(attr(2, 11), 0x07);
    EXPECT_EQ(ch(2, 2), kCharSingleTopLeft);
    EXPECT_EQ(attr(3, 5), 0x70);

    resetTextScreen();
    DrawPanel(2, 10, 2, 4, 2, kFrameNone, kBlack, kLightGrey);
    EXPECT_EQ(attr(5, 12), 0x07);
    EXPECT_EQ(ch(2, 2), ' ');
    EXPECT_EQ(attr(2, 2), 0x70);
}

TEST_F(ScreenTest, SlotsOutsideTheListSaveAndRestoreNothing) {
    for (int slot : {0, 11, 19, 1001}) {
        fillPattern();
        const TextGrid before = grid();
        SaveRect(1, 10, 1, 5, slot);
        EXPECT_FALSE(slotHoldsRect(slot)) << slot;
        FillRect(1, 10, 1, 5);
        const TextGrid cleared = grid();
        RestoreRect(1, 10, 1, 5, slot);
        EXPECT_EQ(grid(), cleared) << slot;
        EXPECT_NE(grid(), before);
    }
}

TEST_F(ScreenTest, SavingASlotTwiceKeepsTheSecondAndRestoringEmptiesIt) {
    fillPattern();
    SaveRect(1, 5, 1, 2, 1000);
    printAt(3, 1, "second", kWhite, kRed);
    const TextGrid withSecond = grid();
    SaveRect(1, 6, 3, 3, 1000);
    SetColour(kBlack, kBlack);
    FillRect(1, 80, 1, 25);
    RestoreRect(1, 6, 3, 3, 1000);
    EXPECT_EQ(text(3, 1, 6), "second");
    EXPECT_EQ(attr(3, 1), withSecond[2 * 80].attr);
    EXPECT_EQ(ch(1, 1), ' ');  // the first rectangle is gone
    EXPECT_FALSE(slotHoldsRect(1000));

    // A second restore of the emptied slot puts nothing back.
    FillRect(1, 80, 1, 25);
    const TextGrid blank = grid();
    RestoreRect(1, 6, 3, 3, 1000);
    EXPECT_EQ(grid(), blank);
}

TEST_F(ScreenTest, ScrollBringsInBlanksInTheBackgroundModuloEight) {
    for (int r = 1; r <= 5; ++r)
        printAt(r, 1, std::string(1, static_cast<char>('0' + r)), kWhite, kBlue);
    ScrollRect(1, 1, 1, 5, 2, kLightBlue);
    EXPECT_EQ(text(1, 1, 1), "3");
    EXPECT_EQ(text(3, 1, 1), "5");
    EXPECT_EQ(text(4, 1, 1), " ");
    EXPECT_EQ(attr(5, 1), 0x10);
    ScrollRect(1, 1, 1, 5, -1, kBlack);
    EXPECT_EQ(text(1, 1, 1), " ");
    EXPECT_EQ(text(2, 1, 1), "3");
    const TextGrid before = grid();
    ScrollRect(1, 1, 1, 5, 0, kRed);
    ScrollRect(2, 1, 1, 5, 1, kRed);
    EXPECT_EQ(grid(), before);
}

TEST_F(ScreenTest, AdapterNamesAndSnow) {
    struct Case {
        VideoBiosAnswers answers;
        std::string name;
        int snow;
    };
    const Case cases[] = {
        {{true, 1}, "MDPA", 0},
        {{true, 2}, "CGA", 1},
        {{true, 4}, "ColorEGA", 0},
        {{true, 5}, "MonoEGA", 0},
        {{true, 7}, "MonoVGA", 0},
        {{true, 8}, "ColorVGA", 0},
        {{true, 0x0B}, "MonoMCGA", 0},
        {{true, 0x0A}, "ColorMCGA", 0},
        {{true, 0x0C}, "ColorMCGA", 0},
        {{true, 0x06}, "CGA", 1},
        {{false, 0, true, true}, "MonoEGA", 0},
        {{false, 0, true, false}, "ColorEGA", 0},
        {{false, 0, false, false, 1}, "CGA", 1},
        {{false, 0, false, false, 2}, "CGA", 1},
        {{false, 0, false, false, 3}, "MDPA", 0},
        {{false, 0, false, false, 0}, "Unknown", 0},
    };
    for (const Case& c : cases) {
        setVideoBiosAnswers(c.answers);
        EXPECT_EQ(AdapterName(), c.name);
        EXPECT_EQ(DetectSnow(), c.snow) << c.name;
        EXPECT_EQ(SnowFlag, c.snow);
    }
    resetScreenToolkit();
    EXPECT_EQ(AdapterName(), "ColorVGA");
    SaveRect(1, 2, 1, 1, 20);
    EXPECT_EQ(SnowFlag, 0);
}

TEST_F(ScreenTest, ConsoleWritesInCurrentColourAndWrapsAtTheRightEdge) {
    ClearScreen(kLightGrey, kBlack);
    Locate(2, 78);
    SetColour(kYellow, kBlue);
    ConsolePrint("ERROR 51");
    EXPECT_EQ(text(2, 78, 3), "ERR");
    EXPECT_EQ(text(3, 1, 5), "OR 51");
    EXPECT_EQ(attr(3, 1), 0x1E);
    EXPECT_EQ(attr(4, 1), 0x07);

    Locate(25, 79);
    ConsolePrint("abc");
    EXPECT_EQ(text(24, 79, 2), "ab");  // the screen moved up one row
    EXPECT_EQ(text(25, 1, 1), "c");
    EXPECT_EQ(text(2, 1, 5), "OR 51");
}

TEST_F(ScreenTest, TheBellCharacterRingsAndWritesNoCell) {
    takeBellRequests();
    Locate(3, 5);
    ConsolePrint("a\ab");
    EXPECT_EQ(text(3, 5, 3), "ab ");
    EXPECT_EQ(takeBellRequests(), 1);
    EXPECT_EQ(takeBellRequests(), 0);
}

TEST(HalfToEven, RoundsExactHalvesToTheEvenNeighbour) {
    EXPECT_EQ(halfToEven(73), 36);
    EXPECT_EQ(halfToEven(75), 38);
    EXPECT_EQ(halfToEven(74), 37);
    EXPECT_EQ(halfToEven(-1), 0);
    EXPECT_EQ(halfToEven(-3), -2);
    EXPECT_EQ(halfToEven(1), 0);
}

}  // namespace
}  // namespace tolmak

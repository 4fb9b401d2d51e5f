#include "tests/tui/headless_fixture.h"

namespace tolmak {
namespace {

class WindowTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        WindowColours(kBlack, kLightGrey, kBlue, kLightGrey, kRed, kLightGrey, kLightCyan, kCyan);
    }
};

TEST_F(WindowTest, MessageTitleStartsAtColumn36) {
    WindowDefine(7, 20, 60, 7, 15, "Message ", 1, kFrameDouble);
    WindowOpen(7);
    EXPECT_EQ(text(7, 36, 9), " Message ");
    EXPECT_EQ(ch(7, 35), kCharDoubleHorizontal);
    EXPECT_EQ(ch(7, 45), kCharDoubleHorizontal);
    EXPECT_EQ(attr(7, 36), 0x74);  // title colours
    EXPECT_EQ(attr(7, 35), 0x70);  // frame colours
    EXPECT_EQ(attr(8, 30), 0x71);  // body in text colours
    EXPECT_EQ(ch(7, 20), kCharDoubleTopLeft);
    EXPECT_EQ(ch(15, 60), kCharDoubleBottomRight);
    // The shadow lies two columns right and one row down.
    EXPECT_EQ(attr(8, 61), 0x08);
    EXPECT_EQ(attr(8, 62), 0x08);
    EXPECT_EQ(attr(16, 22), 0x08);
    EXPECT_EQ(attr(16, 21), 0x07);
}

TEST_F(WindowTest, TitlesAreKeptToThirtyFiveAndBlankTitlesShowNothing) {
    const std::string title35(35, 'T');
    WindowDefine(1, 2, 60, 2, 6, title35 + "XYZ", 0, kFrameSingle);
    EXPECT_EQ(Windows[1].title, title35);
    WindowOpen(1);
    // 2 + (58 - 35) / 2 = 13.5 rounds to 14.
    EXPECT_EQ(text(2, 14, 37), " " + title35 + " ");
    WindowClose(1);

    WindowDefine(2, 10, 30, 5, 8, "   ", 0, kFrameSingle);
    WindowOpen(2);
    for (int c = 11; c < 30; ++c) EXPECT_EQ(ch(5, c), kCharSingleHorizontal) << c;
}

TEST_F(WindowTest, PrintCentresWithHalvesToEvenAndCutsAtTheFrame) {
    WindowDefine(3, 10, 30, 3, 10, "", 0, kFrameSingle);  // width 20
    WindowOpen(3);
    WindowPrint(3, 2, 1, "abcd", kPlaceCentred);  // 10 + 16/2 = 18
    EXPECT_EQ(text(3 + 1, 18, 4), "abcd");
    EXPECT_EQ(ch(4, 17), ' ');
    WindowPrint(3, 3, 1, "abc", kPlaceCentred);  // 10 + 17/2 = 18.5 -> 18
    EXPECT_EQ(text(5, 18, 3), "abc");
    WindowPrint(3, 4, 1, "abcde", kPlaceCentred);  // 10 + 15/2 = 17.5 -> 18
    EXPECT_EQ(text(6, 18, 5), "abcde");
    EXPECT_EQ(attr(6, 18), 0x71);

    // Longer than the width: placed at the column and cut just inside the right frame.
    const std::string longText = "0123456789012345678901234";
    WindowPrint(3, 5, 3, longText, kPlaceCentred);
    EXPECT_EQ(text(7, 12, 18), longText.substr(0, 18));
    EXPECT_EQ(ch(7, 30), kCharSingleVertical);

    // Column 1 writes over the left frame edge.
    WindowPrint(3, 6, 1, "X", kPlaceAt);
    EXPECT_EQ(ch(8, 10), 'X');
}

TEST_F(WindowTest, NestedWindowsPutTheScreenBackExactly) {
    fillPattern();
    const TextGrid before = grid();
    WindowDefine(3, 5, 40, 3, 15, "Outer", 1, kFrameDouble);
    WindowDefine(5, 20, 70, 10, 22, "Inner", 1, kFrameSingle);
    WindowOpen(3);
    WindowPrint(3, 2, 2, "outer text", kPlaceAt);
    const TextGrid withOuter = grid();
    WindowOpen(5);
    WindowPrint(5, 3, 3, "inner text", kPlaceAt);
    EXPECT_NE(grid(), withOuter);
    WindowClose(5);
    EXPECT_EQ(grid(), withOuter);
    WindowClose(3);
    EXPECT_EQ(grid(), before);
}

TEST_F(WindowTest, WindowWithoutShadowStillSavesTheShadowArea) {
    fillPattern();
    const TextGrid before = grid();
    WindowDefine(4, 70, 78, 20, 24, "", 0, kFrameSingle);
    WindowOpen(4);
    EXPECT_EQ(attr(21, 79), before[20 * 80 + 78].attr);  // no shadow drawn
    printAt(25, 79, "zz", kRed, kRed);                   // inside the saved area
    WindowClose(4);
    EXPECT_EQ(grid(), before);
}

TEST_F(WindowTest, WindowElevenHasNoSlot) {
    fillPattern();
    WindowDefine(11, 64, 78, 12, 23, "", 1, kFrameSingle);
    WindowOpen(11);
    const TextGrid panel = grid();
    EXPECT_EQ(ch(12, 64), kCharSingleTopLeft);
    WindowClose(11);
    EXPECT_EQ(grid(), panel);
}

}  // namespace
}  // namespace tolmak

#include "shell_core/message_box.h"

#include "fullscreen/box_window.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "tests/tui/headless_fixture.h"

namespace tolmak {
namespace {

class MessageBoxTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        resetBoxes();
        clearKeyBindings();
        SetColour(kWhite, kBlue);
        FillRect(1, 80, 1, 25);
        before_ = grid();
    }
    void TearDown() override {
        resetBoxes();
        clearKeyBindings();
        HeadlessTest::TearDown();
    }
    // Runs the box until the posted keys are used up, leaving it on the screen.
    void showUntilKeysRunOut(double mode) {
        EXPECT_THROW(MessageBox(kBoxMessage, mode, "one", "two", "three"), KeyScriptExhausted);
    }
    TextGrid before_;
};

TEST_F(MessageBoxTest, BoxLayoutWithTitleAtColumn36) {
    showUntilKeysRunOut(kModeOk);
    EXPECT_EQ(text(7, 36, 9), " Message ");
    EXPECT_EQ(ch(7, 20), kCharDoubleTopLeft);
    EXPECT_EQ(ch(15, 60), kCharDoubleBottomRight);
    EXPECT_EQ(text(9, 38, 3), "one");  // 20 + (40 - 3) / 2 = 38.5 rounds to 38
    EXPECT_EQ(text(10, 38, 3), "two");
    EXPECT_EQ(text(11, 38, 5), "three");
    EXPECT_EQ(text(13, 38, 6), "< OK >");
    EXPECT_EQ(attr(13, 38), 0x7B);
    EXPECT_EQ(attr(9, 38), 0x70);
    EXPECT_EQ(attr(8, 61), 0x08);
}

TEST_F(MessageBoxTest, ALineLongerThanTheBoxWidensItInsteadOfBeingCut) {
    const std::string cause = "/dev/parport0: Permission denied: join the lp group";  // 51
    EXPECT_THROW(MessageBox(kBoxNoTitle, kModeOk, "", "Bad LPT Port Addres", cause),
                 KeyScriptExhausted);
    EXPECT_EQ(ch(7, 13), kCharDoubleTopLeft);  // 7 columns wider on each side
    EXPECT_EQ(ch(15, 67), kCharDoubleBottomRight);
    EXPECT_EQ(text(11, 14, 51), cause);
    EXPECT_EQ(text(10, 30, 19), "Bad LPT Port Addres");
}

// A widened box keeps its buttons where a box of the usual width has them, beneath the centred
// lines, in every mode with buttons.
TEST_F(MessageBoxTest, AWidenedBoxKeepsItsButtonsBeneathTheCentredLines) {
    const std::string cause = "/dev/parport0: Permission denied: join the lp group";  // 51
    for (const BoxMode mode : {kModeOk, kModeOkCancel, kModeContinueExit, kModeEscOnly}) {
        EXPECT_THROW(MessageBox(kBoxWarning, mode, "a", "b", "c"), KeyScriptExhausted);
        const std::string usual = text(13, 21, 39);
        resetKeyboard();
        setEmptyReadLimit(2000);
        EXPECT_THROW(MessageBox(kBoxWarning, mode, "a", cause, "c"), KeyScriptExhausted);
        EXPECT_EQ(text(13, 21, 39), usual) << mode;
        EXPECT_NE(usual.find_first_not_of(' '), std::string::npos) << mode;
        resetKeyboard();
        setEmptyReadLimit(2000);
    }
}

TEST_F(MessageBoxTest, TitlesByKind) {
    EXPECT_EQ(boxTitle(0), "");
    EXPECT_EQ(boxTitle(2), "Error ");
    EXPECT_EQ(boxTitle(5), "Information ");
    EXPECT_EQ(boxTitle(7), " ");
    EXPECT_EQ(boxTitle(42), "");
    EXPECT_THROW(MessageBox(kBoxNoTitle, kModeOk, "", "x", ""), KeyScriptExhausted);
    for (int c = 21; c < 60; ++c) EXPECT_EQ(ch(7, c), kCharDoubleHorizontal) << c;
}

TEST_F(MessageBoxTest, ModeOneHundredIgnoresEnterAndTabAndClosesOnEsc) {
    press({"Enter", "Tab"});
    showUntilKeysRunOut(kModeEscOnly);
    EXPECT_EQ(text(13, 38, 5), "<ESC>");
    resetKeyboard();
    setEmptyReadLimit(2000);

    const TextGrid underneath = grid();
    press({"Enter", "Tab", "Escape"});
    EXPECT_EQ(MessageBox(kBoxWarning, kModeEscOnly, "a", "b", "c"), 0);
    EXPECT_EQ(grid(), underneath);
}

TEST_F(MessageBoxTest, ModeOneHundredTwoTabThenEnterIsCancel) {
    press({"Tab", "Enter"});
    EXPECT_EQ(MessageBox(kBoxMessage, kModeOkCancel, "Save?", "", ""), 1);
    press({"Enter"});
    EXPECT_EQ(MessageBox(kBoxMessage, kModeOkCancel, "Save?", "", ""), 0);
    press({"Tab", "Tab", "Enter"});
    EXPECT_EQ(MessageBox(kBoxMessage, kModeOkCancel, "Save?", "", ""), 0);
    press({"Escape", "Enter"});  // Esc does nothing
    EXPECT_EQ(MessageBox(kBoxMessage, kModeOkCancel, "Save?", "", ""), 0);
    EXPECT_EQ(grid(), before_);

    press({"Tab"});
    showUntilKeysRunOut(kModeOkCancel);
    EXPECT_EQ(text(13, 30, 10), "< Cancel >");
    EXPECT_EQ(attr(13, 30), 0x7B);  // Cancel highlighted now
    EXPECT_EQ(attr(13, 44), 0x70);  // OK no longer
    EXPECT_EQ(cursorState().column, 32);
}

TEST_F(MessageBoxTest, ModesOneHundredOneAndThree) {
    press({"Tab", "Enter"});
    EXPECT_EQ(MessageBox(kBoxError, kModeContinueExit, "x", "", ""), 1);
    press({"Enter"});
    EXPECT_EQ(MessageBox(kBoxError, kModeContinueExit, "x", "", ""), 0);
    // Mode 103 returns 0 even when an earlier box left its button 2 highlighted; Esc does nothing.
    press({"Tab"});
    EXPECT_THROW(MessageBox(kBoxError, kModeOkCancel, "x", "", ""), KeyScriptExhausted);
    resetKeyboard();
    setEmptyReadLimit(2000);
    press({"Escape", "Tab", "Enter"});
    EXPECT_EQ(MessageBox(kBoxError, kModeOk, "x", "", ""), 0);
}

TEST_F(MessageBoxTest, TimedBoxShowsAndReturnsWithoutWaitingForAKey) {
    EXPECT_EQ(MessageBox(kBoxError, 3, "File DEVICE.INI is mising", "or it is corrupt.", ""), 0);
    EXPECT_EQ(waitedSeconds(), 3);
    EXPECT_EQ(grid(), before_);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].kind, kBoxError);
    EXPECT_EQ(shownMessages()[0].line1, "File DEVICE.INI is mising");
}

TEST_F(MessageBoxTest, KeyEventsAreOffWhileTheBoxIsShownAndOnAfterwards) {
    int ran = 0;
    bindKey({kScanF1, KeyMatch::ScanOnly, 0, [&] { ++ran; }});
    EnableKeyEvents();
    press({"F1", "Enter"});
    EXPECT_EQ(MessageBox(kBoxInfo, kModeOk, "x", "", ""), 0);
    EXPECT_EQ(pendingKeyEvents(), 0);  // F1 reached the box as an ordinary key
    EXPECT_TRUE(keyEventsEnabled());
    EXPECT_EQ(runKeyEvents(), 0);
    EXPECT_EQ(ran, 0);
}

TEST_F(MessageBoxTest, ProgressBoxReplacesItsTextAndShowsValues) {
    ProgressBox("Programming ...", 0);
    EXPECT_TRUE(ProgressOpen);
    EXPECT_EQ(text(8, 38, 6), " Info ");
    EXPECT_EQ(text(10, 32, 15), "Programming ...");
    ProgressValue(0x1FF);
    EXPECT_EQ(text(12, 38, 3), "1FF");
    ProgressValue(0);
    EXPECT_EQ(trimTrailing(text(12, 25, 31)), std::string(15, ' ') + "0");
    // Once a pass has said how many locations it walks, the row counts to that total; a new
    // text forgets it again.
    ProgressTotal(0x400);
    ProgressValue(0x3A0);
    EXPECT_EQ(trimTrailing(text(12, 25, 31)), std::string(10, ' ') + "3A0 of 400");
    ProgressBox("Verify", 0);
    EXPECT_EQ(trimTrailing(text(10, 25, 31)), std::string(12, ' ') + "Verify");
    ProgressValue(0x10);
    EXPECT_EQ(trimTrailing(text(12, 25, 31)), std::string(14, ' ') + "10");
    ProgressBox("off", 1.5);
    EXPECT_FALSE(ProgressOpen);
    EXPECT_EQ(waitedSeconds(), 1.5);
    EXPECT_EQ(grid(), before_);
    ProgressBox("off", 0);  // not open: nothing to close
    EXPECT_EQ(grid(), before_);
    EXPECT_EQ(shownProgress(),
              (std::vector<std::string>{"Programming ...", "Verify", "off", "off"}));
}

TEST(ProgressValueText, UnsignedSixteenBitHexWithoutLeadingZeros) {
    EXPECT_EQ(progressValueText(0x1FF), "1FF");
    EXPECT_EQ(progressValueText(0), "0");
    EXPECT_EQ(progressValueText(-1), "FFFF");
    EXPECT_EQ(progressValueText(0x12345), "2345");
}

TEST(ProgressCountText, TheAddressOfTheTotalAndTheTimeLeftOnceThePaceIsKnown) {
    const struct {
        int value, total;
        double elapsed;
        const char* text;
    } cases[] = {
        {0x1FF, 0, 30, "1FF"},                          // no total told: the address alone
        {0x3A0, 0x400, 0.5, "3A0 of 400"},              // under a second: no pace yet
        {0x100, 0x400, 2, "100 of 400, 6 s left"},      // a quarter in 2 s: 6 s to go
        {0x300, 0x400, 3, "300 of 400, 1 s left"},      // 1 s left exactly
        {0x10, 0x2000, 1.5, "10 of 2000, 767 s left"},  // 766.5 s: rounded up
        {0x155, 0x400, 1, "155 of 400, 3 s left"},      // 2.0 s and a little: rounded up
        {0, 0x400, 5, "0 of 400"},                      // nothing done: no pace
        {0x400, 0x400, 5, "400 of 400"},                // done: nothing left to say
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressCountText(c.value, c.total, c.elapsed), c.text) << c.text;
}

TEST(WaitSeconds, ElapsedTimeAcrossMidnight) {
    EXPECT_DOUBLE_EQ(secondsElapsed(100, 103.5), 3.5);
    EXPECT_DOUBLE_EQ(secondsElapsed(86399, 2), 3);
    EXPECT_DOUBLE_EQ(secondsElapsed(5, 5), 0);
}

// Without a display the text front end has nothing to draw on: the recorder shows the boxes.
class NoDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::resetToolkit();
        resetBoxes();
        clearKeyBindings();
    }
    void TearDown() override { resetBoxes(); }

  private:
    RecordingFrontEnd recorder_;
    FrontEndScope recording_{recorder_};
};

TEST_F(NoDisplayTest, BoxesOnlyLogAndReturnAtOnce) {
    for (double mode : {3.0, 100.0, 101.0, 102.0, 103.0}) {
        EXPECT_EQ(MessageBox(kBoxWarning, mode, "a", "b", "c"), 0);
    }
    EXPECT_EQ(shownMessages().size(), 5u);
    EXPECT_TRUE(keyEventsEnabled());
    const TextGrid blank = [] {
        ScreenAccess screen;
        return screen.grid();
    }();
    ProgressBox("Reading ...", 0);
    ProgressValue(0x10);
    EXPECT_TRUE(ProgressOpen);
    ProgressBox("off", 2);
    EXPECT_FALSE(ProgressOpen);
    WaitSeconds(5);
    EXPECT_EQ(waitedSeconds(), 3 + 2 + 5);
    ScreenAccess screen;
    EXPECT_EQ(screen.grid(), blank);
}

TEST_F(NoDisplayTest, SetWindowColoursSetsTheScheme) {
    SetWindowColours(kRed);
    EXPECT_EQ(WindowPalette.frameForeground, kBlack);
    EXPECT_EQ(WindowPalette.frameBackground, kLightGrey);
    EXPECT_EQ(WindowPalette.textForeground, kRed);
    EXPECT_EQ(WindowPalette.textBackground, kLightGrey);
    EXPECT_EQ(WindowPalette.titleForeground, kBlack);
    EXPECT_EQ(WindowPalette.highlightForeground, kLightCyan);
    EXPECT_EQ(WindowPalette.highlightBackground, kCyan);
    FieldColours(kYellow, kBlue);
    SetWindowColours(kBlack);
    EXPECT_EQ(WindowPalette.fieldForeground, kYellow);
}

}  // namespace
}  // namespace tolmak

#include "operations/operation_frame.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class FramePromptsTest : public testing::DialogFixture {};

TEST_F(FramePromptsTest, AnswersByKeyScript) {
    const struct {
        const char* keys;
        bool cancelled;
        bool again;
    } cases[] = {
        {"Enter", false, true},
        {"Space Enter", false, false},
        {"Escape", true, true},
        {"Tab Tab Enter", true, true},       // the focus on Cancel highlights it
        {"Down Right Enter", true, true},    // the arrows step the same cycle
        {"Tab Tab Tab Enter", false, true},  // back on the box: Continue again
        {"Tab Space Enter", false, true},    // Space on a button does nothing
        {"Space Tab Tab Escape", true, false},
    };
    for (const auto& c : cases) {
        restart();
        keys(c.keys);
        const PromptAnswer insert = text::InsertPrompt({"PIC16C84", 18, false});
        EXPECT_EQ(insert.cancelled, c.cancelled) << c.keys;
        EXPECT_EQ(insert.showNextTime, c.again) << c.keys;
        restart();
        keys(c.keys);
        const PromptAnswer warning = text::CodeProtectWarning(true);
        EXPECT_EQ(warning.cancelled, c.cancelled) << c.keys;
        EXPECT_EQ(warning.showNextTime, c.again) << c.keys;
    }
    restart();
    keys("Enter");
    EXPECT_FALSE(text::CodeProtectWarning(false).showNextTime);
}

// Window 7 from column 15, row 2: window row r, column c is screen row 1 + r, column 14 + c.
TEST_F(FramePromptsTest, EighteenPinChipInTheLowerHalfOfTheSocket) {
    EXPECT_THROW(text::InsertPrompt({"PIC16C84", 18, false}), KeyScriptExhausted);
    EXPECT_EQ(text(3, 18, 15), " 1+---\\_/---+40");
    EXPECT_EQ(text(4, 18, 15), " 2|         |39");
    EXPECT_EQ(text(12, 17, 16), " 10|         |31");
    EXPECT_EQ(text(6, 38, 23), "Insert PIC this way !!!");
    // The chip from window row 13 to 21 at column 7: socket pins 12 to 20.
    EXPECT_EQ(text(13, 17, 16), " 11|         |30");
    EXPECT_EQ(text(14, 17, 16), " 12|-|1\\_/-|-|29");
    EXPECT_EQ(text(15, 21, 9), "-|     |-");
    EXPECT_EQ(text(22, 18, 15), "20|-|_____|-|21");
    EXPECT_EQ(attr(14, 21), 0x34);  // red on cyan
    EXPECT_EQ(attr(13, 21), 0x70);
    EXPECT_EQ(text(10, 44, 12), "< Continue >");
    EXPECT_EQ(text(14, 45, 10), "< Cancel >");
    EXPECT_EQ(text(18, 37, 4), "(\x04) ");
    EXPECT_EQ(recordingFrontEnd().bells, 0);
}

TEST_F(FramePromptsTest, AdaptorLegendRingsTheBell) {
    EXPECT_THROW(text::InsertPrompt({"PIC14000", 28, true}), KeyScriptExhausted);
    EXPECT_EQ(text(6, 41, 18), "Use an adaptor !!!");
    EXPECT_EQ(text(3, 21, 9), "-VPP RB7-");
    EXPECT_EQ(text(12, 21, 9), "     VSS-");
    EXPECT_EQ(text(5, 18, 15), " 3|         |38");  // no chip drawn
    EXPECT_EQ(recordingFrontEnd().bells, 1);
}

TEST_F(FramePromptsTest, WarningLayout) {
    EXPECT_THROW(text::CodeProtectWarning(true), KeyScriptExhausted);
    // Window 7 from column 20, row 6: window row r, column c is screen row 5 + r, column 19 + c.
    EXPECT_EQ(text(8, 30, 19), "Code protect is On.");
    EXPECT_EQ(text(10, 28, 23), "newer windowed PIC's!!!");
    EXPECT_EQ(text(12, 24, 31), "(\x04) Show this warning next time");
    EXPECT_EQ(text(14, 27, 12), "< Continue >");
    EXPECT_EQ(text(14, 44, 10), "< Cancel >");
}

// The Warning of another part in the socket: Cancel has the focus, so Enter alone stops;
// Continue is chosen by moving to it.
TEST_F(FramePromptsTest, OtherPartWarningContinueOrCancel) {
    const struct {
        const char* keys;
        bool cancelled;
    } cases[] = {
        {"Enter", true},
        {"Escape", true},
        {"Tab Enter", false},
        {"Right Enter", false},
        {"Tab Tab Enter", true},
        {"Space Enter", true},
        {"Tab Space Enter", false},
        {"Tab Escape", true},
    };
    for (const auto& c : cases) {
        restart();
        keys(c.keys);
        EXPECT_EQ(text::OtherPartWarning("a", "b", "c").cancelled, c.cancelled) << c.keys;
    }
}

TEST_F(FramePromptsTest, OtherPartWarningLayout) {
    EXPECT_THROW(text::OtherPartWarning("PIC16F877 chosen, but the part in",
                                        "the socket answers as PIC16F84A", "(device ID 0560)."),
                 KeyScriptExhausted);
    // Window 7 from column 20, row 7: window row r, column c is screen row 6 + r, column 19 + c.
    EXPECT_EQ(text(7, 37, 8), "Warning ");
    EXPECT_EQ(text(9, 24, 33), "PIC16F877 chosen, but the part in");
    EXPECT_EQ(text(10, 24, 31), "the socket answers as PIC16F84A");
    EXPECT_EQ(text(11, 32, 17), "(device ID 0560).");
    EXPECT_EQ(text(13, 27, 12), "< Continue >");
    EXPECT_EQ(text(13, 44, 10), "< Cancel >");
}

}  // namespace
}  // namespace tolmak

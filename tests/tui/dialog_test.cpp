#include "tui/dialog.h"

#include "tests/tui/headless_fixture.h"
#include "tests/tui/key_script.h"

namespace tolmak {
namespace {

// A dialog of every kind of group: Cancel (1) and OK (2), a choice of three boxes (3-5), two
// independent boxes (6-7) and a field (8). The Tab cycle is 3-5, 6-7, 8, 1, 2.
DialogSpec sampleSpec() {
    DialogSpec spec;
    spec.left = 10;
    spec.right = 60;
    spec.top = 4;
    spec.bottom = 18;
    spec.title = " Sample ";
    spec.groups = {{3, 5, SpaceRule::Choice},
                   {6, 7, SpaceRule::Flip},
                   {8, 8, SpaceRule::Nothing, false},
                   {1, 1, SpaceRule::Flip, false},
                   {2, 2, SpaceRule::Flip, false}};
    spec.startFocus = 3;
    spec.build = [] {
        ButtonDefine(7, 1, 0, 12, 10, "Cancel", kPushButton);
        ButtonDefine(7, 2, 1, 12, 30, "OK", kPushButton);
        ButtonDefine(7, 3, 1, 3, 4, "one", kOptionBox);
        ButtonDefine(7, 4, 0, 4, 4, "two", kOptionBox);
        ButtonDefine(7, 5, 0, 5, 4, "three", kOptionBox);
        ButtonDefine(7, 6, 0, 3, 20, "six", kOptionBox);
        ButtonDefine(7, 7, 1, 4, 20, "seven", kOptionBox);
        FieldDefine(7, 8, "", 8, 4, 10, 10, "F:", kClassAny);
    };
    return spec;
}

class DialogTest : public testing::HeadlessTest {
  protected:
    // A fresh toolkit for the next case of a table.
    static void restart() {
        testing::resetToolkit();
        startHeadlessDisplay();
        setEmptyReadLimit(2000);
    }
};

TEST_F(DialogTest, KeyScriptsGiveEndAndStates) {
    struct Case {
        const char* keys;
        DialogEnd end;
        int states[5];  // boxes 3-7
    };
    const Case cases[] = {
        // Space in a choice marks one and unmarks the rest; the arrows wrap inside the group.
        {"Down Space Enter", DialogEnd::Accepted, {0, 1, 0, 0, 1}},
        {"Up Space Enter", DialogEnd::Accepted, {0, 0, 1, 0, 1}},
        {"Down Down Down Space Enter", DialogEnd::Accepted, {1, 0, 0, 0, 1}},
        // Space on the marked one changes nothing.
        {"Space Enter", DialogEnd::Accepted, {1, 0, 0, 0, 1}},
        // Independent boxes flip; Tab enters a group at its first box whatever box it left.
        {"Down Tab Space Down Space Enter", DialogEnd::Accepted, {1, 0, 0, 1, 0}},
        // Into Cancel: the highlight follows, Enter cancels; on to OK it comes back.
        {"Tab Tab Tab Enter", DialogEnd::Cancelled, {1, 0, 0, 0, 1}},
        {"Tab Tab Tab Tab Enter", DialogEnd::Accepted, {1, 0, 0, 0, 1}},
        // Space on OK removes its highlight: Enter no longer accepts.
        {"Tab Tab Tab Tab Space Enter", DialogEnd::Cancelled, {1, 0, 0, 0, 1}},
        {"Down Space Escape", DialogEnd::Cancelled, {0, 1, 0, 0, 1}},
        // Space is typed into the field; arrows in it do nothing to the focus.
        {"Tab Tab Space Up Enter", DialogEnd::Accepted, {1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        restart();
        testing::postKeyScript(c.keys);
        EXPECT_EQ(runDialog(sampleSpec()), c.end) << c.keys;
        for (int b = 3; b <= 7; ++b) EXPECT_EQ(ButtonState(b), c.states[b - 3]) << c.keys << b;
    }
}

TEST_F(DialogTest, WindowIsClosedAndFieldKeepsText) {
    fillPattern();
    const TextGrid before = grid();
    testing::postKeyScript("Tab Tab =ab Space =c Enter");
    EXPECT_EQ(runDialog(sampleSpec()), DialogEnd::Accepted);
    EXPECT_EQ(FieldValue(8), "ab c");
    EXPECT_EQ(grid(), before);
}

TEST_F(DialogTest, EmptyGroupsAreSkippedAndHooksComeFirst) {
    DialogSpec spec = sampleSpec();
    spec.groups[1].last = spec.groups[1].first - 1;  // no independent boxes
    int seen = 0;
    spec.onExit = [&](ControlExit exit, int& focus) {
        if (exit != ControlExit::PageDown) return HookAnswer::NotHandled;
        ++seen;
        focus = 4;
        return HookAnswer::Handled;
    };
    std::vector<int> groupsEntered;
    spec.onFocusGroup = [&](int focus) { groupsEntered.push_back(focus); };
    testing::postKeyScript("PageDown Space Tab Tab Tab Tab Enter");
    EXPECT_EQ(runDialog(spec), DialogEnd::Accepted);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ButtonState(4), 1);
    EXPECT_EQ(groupsEntered, (std::vector<int>{8, 1, 2, 3}));
}

TEST_F(DialogTest, CycleByArrowsAndCancelAskedRule) {
    // The prompt shape: box 3, then Continue (1) and Cancel (2); every arrow steps the cycle and
    // Enter accepts unless Cancel is highlighted.
    DialogSpec spec = sampleSpec();
    spec.groups = {{3, 3, SpaceRule::Flip, false},
                   {1, 1, SpaceRule::Nothing, false},
                   {2, 2, SpaceRule::Nothing, false}};
    spec.cancelButton = 2;
    spec.okButton = 1;
    spec.enterAsksOk = false;
    spec.arrowsFollowCycle = true;
    spec.build = [] {
        ButtonDefine(7, 1, 1, 12, 10, "Continue", kPushButton);
        ButtonDefine(7, 2, 0, 12, 30, "Cancel", kPushButton);
        ButtonDefine(7, 3, 1, 3, 4, "again", kOptionBox);
    };
    struct Case {
        const char* keys;
        DialogEnd end;
        int box;
    };
    const Case cases[] = {
        {"Enter", DialogEnd::Accepted, 1},
        {"Space Enter", DialogEnd::Accepted, 0},
        {"Left Space Enter", DialogEnd::Accepted, 1},  // Space on a button does nothing
        {"Down Up Enter", DialogEnd::Cancelled, 1},
        {"Tab Right Right Enter", DialogEnd::Accepted, 1},
        {"Escape", DialogEnd::Cancelled, 1},
    };
    for (const Case& c : cases) {
        restart();
        testing::postKeyScript(c.keys);
        EXPECT_EQ(runDialog(spec), c.end) << c.keys;
        EXPECT_EQ(ButtonState(3), c.box) << c.keys;
    }
}

TEST(WrapStepTest, WrapsAtBothEnds) {
    EXPECT_EQ(WrapStep(5, 3, 5, 1), 3);
    EXPECT_EQ(WrapStep(3, 3, 5, -1), 5);
    EXPECT_EQ(WrapStep(4, 3, 5, 1), 5);
    EXPECT_EQ(WrapStep(7, 7, 7, 1), 7);
}

}  // namespace
}  // namespace tolmak

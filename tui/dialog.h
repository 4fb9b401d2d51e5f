#pragma once
// One engine for the dialogs that share a shape: a window, controls placed in it, a focus that
// goes round a cycle of groups with Tab, a pair of push buttons whose highlight follows the focus
// into and out of the cancel button, an Enter rule and an Esc answer. A dialog is a record of that
// shape plus hooks for what is its own; the runner opens its window, runs the focused control
// until an exit key, applies the shared rules, and closes the window again.
//
// The runner knows only the toolkit: colours are the caller's (set before runDialog), and so are
// key events and what an accepted dialog stores (read the controls after runDialog returns).
#include <functional>
#include <string>
#include <vector>

namespace tolmak {

// The key that ended a ControlRun, as the toolkit's exit codes number them.
enum class ControlExit {
    None = 0,
    Enter = 1,
    Esc = 2,
    Tab = 3,
    ShiftTab = 4,
    Up = 5,
    Down = 6,
    Space = 7,
    Left = 8,
    Right = 9,
    F1 = 11,
    F10 = 20,
    End = 22,
    PageUp = 23,
    PageDown = 24,
};

// The exit of the last ControlRun, None while no run has ended by a key.
ControlExit lastControlExit();

// value + step, wrapped to minimum above maximum and to maximum below minimum.
int WrapStep(int value, int minimum, int maximum, int step);

// How the controls of a group answer Space.
enum class SpaceRule {
    Nothing,  // Space does nothing (edit fields, buttons of some dialogs)
    Flip,     // each control flips on its own (ButtonToggle)
    Choice,   // one marked at a time: Space marks an unmarked one and unmarks the rest
};

// Consecutive control numbers that the focus treats as one stop of the Tab cycle. Tab from any of
// them goes to the first control of the next group that has controls; the arrows move inside it.
struct DialogGroup {
    int first = 0;
    int last = -1;  // below first: an empty group, skipped by Tab
    SpaceRule space = SpaceRule::Flip;
    bool arrowsMove = true;  // Down/Left to the next, Up/Right to the previous, wrapping
    bool empty() const { return last < first; }
};

enum class DialogEnd { Accepted, Cancelled };

// What a hook made of an exit: not its business (the shared rules apply), dealt with (the loop
// goes on), or the end of the dialog.
enum class HookAnswer { NotHandled, Handled, Accept, Cancel };

struct DialogSpec {
    int window = 7;
    int left = 0, right = 0, top = 0, bottom = 0;
    std::string title;
    int shadow = 1;
    int frameStyle = 2;

    // The Tab cycle, in order; push buttons are groups too.
    std::vector<DialogGroup> groups;
    int startFocus = 0;

    // The push buttons whose highlights swap as the focus enters or leaves cancelButton; 0 for
    // none. okButton answers the Enter rule.
    int cancelButton = 1;
    int okButton = 2;
    // Enter accepts when okButton is highlighted; when false, when cancelButton is not.
    bool enterAsksOk = true;
    // Tab and the four arrows all step the Tab cycle (the prompts of the device commands).
    bool arrowsFollowCycle = false;

    // Draws the texts and defines the controls once the window is open.
    std::function<void()> build;
    // Asked first for every exit with the focus; may move the focus itself.
    std::function<HookAnswer(ControlExit exit, int& focus)> onExit;
    // Told every time the focus has moved to another group.
    std::function<void(int focus)> onFocusGroup;
};

// A dialog in a window at a rectangle (left, right, top, bottom) with a title; the rest as set.
DialogSpec dialogAt(int window, int left, int right, int top, int bottom, std::string title);

// Opens the window, builds it, runs it until Enter or Esc (or a hook) ends it, closes it.
DialogEnd runDialog(const DialogSpec& spec);

// The group index of a control in a spec, or -1.
int dialogGroupOf(const DialogSpec& spec, int control);

}  // namespace tolmak

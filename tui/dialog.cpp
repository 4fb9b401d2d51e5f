#include "tui/dialog.h"

#include <optional>
#include <utility>

#include "tui/controls.h"
#include "tui/window.h"

namespace tolmak {

namespace {

constexpr int kRanByKey = 2;

int nextGroupWithControls(const DialogSpec& spec, int from) {
    const int n = static_cast<int>(spec.groups.size());
    for (int step = 1; step <= n; ++step) {
        const int g = (from + step) % n;
        if (!spec.groups[static_cast<std::size_t>(g)].empty()) return g;
    }
    return from;
}

// Space by the group's rule.
void applySpace(const DialogGroup& group, int focus) {
    switch (group.space) {
        case SpaceRule::Nothing:
            break;
        case SpaceRule::Flip:
            ButtonToggle(focus);
            break;
        case SpaceRule::Choice:
            if (ButtonState(focus) == 1) break;
            ButtonToggle(focus);
            for (int c = group.first; c <= group.last; ++c)
                if (c != focus && ButtonState(c) == 1) ButtonToggle(c);
            break;
    }
}

// The highlight of the two push buttons swaps whenever the focus enters or leaves the cancel
// button, so that the one Enter acts on is the one the user last passed.
void moveFocus(const DialogSpec& spec, int& focus, int to) {
    if (to == focus) return;
    if (spec.cancelButton > 0 && (focus == spec.cancelButton || to == spec.cancelButton)) {
        ButtonToggle(spec.okButton);
        ButtonToggle(spec.cancelButton);
    }
    focus = to;
    if (spec.onFocusGroup) spec.onFocusGroup(focus);
}

bool enterAccepts(const DialogSpec& spec) {
    if (spec.enterAsksOk) return spec.okButton > 0 && ButtonState(spec.okButton) == 1;
    return spec.cancelButton <= 0 || ButtonState(spec.cancelButton) != 1;
}

bool isArrow(ControlExit exit) {
    return exit == ControlExit::Up || exit == ControlExit::Down || exit == ControlExit::Left ||
           exit == ControlExit::Right;
}

// The shared rules for an exit no hook dealt with: Enter and Esc end the dialog, Tab (and the
// arrows where they follow the cycle) goes to the next group, the arrows move inside a group,
// Space acts by the group's rule. A focus outside every group only ends by Enter or Esc.
std::optional<DialogEnd> applySharedRules(const DialogSpec& spec, ControlExit exit, int& focus) {
    if (exit == ControlExit::Enter)
        return enterAccepts(spec) ? DialogEnd::Accepted : DialogEnd::Cancelled;
    if (exit == ControlExit::Esc) return DialogEnd::Cancelled;
    const int g = dialogGroupOf(spec, focus);
    if (g < 0) return std::nullopt;
    const DialogGroup& group = spec.groups[static_cast<std::size_t>(g)];
    const bool arrow = isArrow(exit);
    if (exit == ControlExit::Tab || (arrow && spec.arrowsFollowCycle)) {
        const int next = nextGroupWithControls(spec, g);
        moveFocus(spec, focus, spec.groups[static_cast<std::size_t>(next)].first);
    } else if (arrow && group.arrowsMove) {
        const int step = exit == ControlExit::Down || exit == ControlExit::Left ? 1 : -1;
        focus = WrapStep(focus, group.first, group.last, step);
    } else if (exit == ControlExit::Space) {
        applySpace(group, focus);
    }
    return std::nullopt;
}

// What a hook's answer makes of the dialog; nothing for an exit the shared rules still take.
std::optional<DialogEnd> endByHook(HookAnswer answer) {
    if (answer == HookAnswer::Accept) return DialogEnd::Accepted;
    if (answer == HookAnswer::Cancel) return DialogEnd::Cancelled;
    return std::nullopt;
}

}  // namespace

ControlExit lastControlExit() {
    if (ControlResult(0) != kRanByKey) return ControlExit::None;
    return static_cast<ControlExit>(ControlResult(2));
}

int WrapStep(int value, int minimum, int maximum, int step) {
    int result = value + step;
    if (result > maximum) result = minimum;
    if (result < minimum) result = maximum;
    return result;
}

int dialogGroupOf(const DialogSpec& spec, int control) {
    for (std::size_t g = 0; g < spec.groups.size(); ++g) {
        const DialogGroup& group = spec.groups[g];
        if (control >= group.first && control <= group.last) return static_cast<int>(g);
    }
    return -1;
}

DialogSpec dialogAt(int window, int left, int right, int top, int bottom, std::string title) {
    DialogSpec spec;
    spec.window = window;
    spec.left = left;
    spec.right = right;
    spec.top = top;
    spec.bottom = bottom;
    spec.title = std::move(title);
    return spec;
}

DialogEnd runDialog(const DialogSpec& spec) {
    WindowDefine(spec.window, spec.left, spec.right, spec.top, spec.bottom, spec.title, spec.shadow,
                 spec.frameStyle);
    WindowOpen(spec.window);
    if (spec.build) spec.build();

    int focus = spec.startFocus;
    std::optional<DialogEnd> end;
    while (!end) {
        ControlRun(focus);
        const ControlExit exit = lastControlExit();
        if (exit == ControlExit::None) continue;
        const HookAnswer answer = spec.onExit ? spec.onExit(exit, focus) : HookAnswer::NotHandled;
        end = answer == HookAnswer::NotHandled ? applySharedRules(spec, exit, focus)
                                               : endByHook(answer);
    }
    WindowClose(spec.window);
    return *end;
}

}  // namespace tolmak

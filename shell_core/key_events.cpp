#include "shell_core/key_events.h"

#include <vector>

#include "platform/keyboard_bios.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

struct Binding {
    KeyBinding key;
    bool pending = false;
    bool running = false;
};

bool gEnabled = false;
bool gInterceptorInstalled = false;

std::vector<Binding>& bindings() {
    static std::vector<Binding> all;
    return all;
}

bool active(const Binding& b) {
    return !b.key.needsExtendedKeys || gShell.ExtendedKeysPresent != 0;
}

bool matches(const KeyBinding& key, const KeyPress& press, std::uint8_t state) {
    if (key.scanCode != press.scan) return false;
    switch (key.match) {
        case KeyMatch::ScanOnly:
            return true;
        case KeyMatch::ScanWithoutMarker:
            return !press.extended;
        case KeyMatch::ScanAndState:
            return key.stateValue == state;
    }
    return false;
}

bool takePress(const KeyPress& press, std::uint8_t state) {
    if (!gEnabled) return false;
    for (Binding& b : bindings()) {
        if (!active(b) || !matches(b.key, press, state)) continue;
        b.pending = true;
        return true;
    }
    return false;
}

void installInterceptor() {
    if (gInterceptorInstalled) return;
    gInterceptorInstalled = true;
    setKeyInterceptor(takePress);
}

}  // namespace

void DisableKeyEvents() {
    gEnabled = false;
    for (Binding& b : bindings())
        if (active(b)) b.pending = false;
}

void EnableKeyEvents() {
    installInterceptor();
    gEnabled = true;
}

bool keyEventsEnabled() {
    return gEnabled;
}

int bindKey(const KeyBinding& binding) {
    installInterceptor();
    bindings().push_back(Binding{binding});
    return static_cast<int>(bindings().size()) - 1;
}

void clearKeyBindings() {
    bindings().clear();
    gEnabled = false;
    // The keyboard may have been reset by a test since; the interceptor is put in place again.
    gInterceptorInstalled = false;
    installInterceptor();
}

int runKeyEvents() {
    int ran = 0;
    auto& all = bindings();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].pending || all[i].running) continue;
        all[i].pending = false;
        all[i].running = true;
        struct Done {
            std::size_t index;
            ~Done() {
                if (index < bindings().size()) bindings()[index].running = false;
            }
        } done{i};
        ++ran;
        const auto command = all[i].key.command;
        if (command) command();
    }
    return ran;
}

int pendingKeyEvents() {
    int count = 0;
    for (const Binding& b : bindings())
        if (b.pending) ++count;
    return count;
}

}  // namespace tolmak

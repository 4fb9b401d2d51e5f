// The terminal key decoder: terminal keys of every kind, value and modifier set become keyboard
// events, which feed the BIOS keyboard. Modifiers always come up as they went down, a character
// key types its character, and the key buffer never holds more than it can.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/keyboard_bios.h"
#include "platform/terminal_keys.h"

using namespace tolmak;

namespace {

constexpr int kKindCount = static_cast<int>(TermKeyKind::AltAlone) + 1;
constexpr std::uint8_t kModifierFlags = kFlagLeftShift | kFlagRightShift | kFlagCtrl | kFlagAlt;
constexpr int kMaxKeys = 256;

void checkEvents(const TerminalKey& key, const std::vector<KeyboardEvent>& events) {
    using Kind = KeyboardEvent::Kind;
    if (key.kind == TermKeyKind::AltAlone) {
        FUZZ_CHECK(events.size() == 2 && events[0].kind == Kind::ModifiersDown &&
                   events[1].kind == Kind::ModifiersUp && events[0].modifiers == kFlagAlt);
        return;
    }
    const bool modified = key.shift || key.ctrl || key.alt;
    FUZZ_CHECK(events.size() == (modified ? 3u : 1u));
    const KeyboardEvent& press = events[modified ? 1 : 0];
    FUZZ_CHECK(press.kind == Kind::Press);
    if (modified) {
        FUZZ_CHECK(events[0].kind == Kind::ModifiersDown && events[2].kind == Kind::ModifiersUp);
        FUZZ_CHECK(events[0].modifiers == events[2].modifiers && events[0].modifiers != 0);
    }
    if (key.kind == TermKeyKind::Char && !key.alt && key.value >= 0 && key.value <= 0xFF) {
        FUZZ_CHECK((press.press.word & 0xFF) == key.value);
    }
    if (key.kind == TermKeyKind::Function && key.value >= 1 && key.value <= 12) {
        FUZZ_CHECK(press.press.word != 0 && (press.press.word & 0xFF) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetKeyboard();
    fuzz::Choices choices(data, size);
    int presses = 0;
    for (int n = 0; n < kMaxKeys && !choices.rest().empty(); ++n) {
        TerminalKey key;
        const std::uint8_t kind = choices.byte();
        key.kind = static_cast<TermKeyKind>(kind % kKindCount);
        // Mostly values a terminal gives; now and then any number at all.
        key.value = (kind & 0x80) ? static_cast<std::int16_t>(choices.word()) : choices.byte();
        if (key.kind == TermKeyKind::Function && !(kind & 0x80)) key.value %= 14;
        const std::uint8_t mods = choices.byte();
        key.shift = mods & 1;
        key.ctrl = mods & 2;
        key.alt = mods & 4;
        const auto events = keyboardEventsFor(key);
        checkEvents(key, events);
        if (key.kind != TermKeyKind::AltAlone) ++presses;
        if (mods & 8) {
            postTerminalKey(key);
        } else {
            queueKeyboardEvents(events);
        }
        // Now and then the program reads between two keys, as a polling loop does.
        if (mods & 16) readKeyWord();
    }
    int words = 0;
    while (keyboardInputWaiting()) {
        if (readKeyWord()) ++words;
    }
    FUZZ_CHECK(words <= presses);
    FUZZ_CHECK((keyboardFlags() & kModifierFlags) == 0);
    return 0;
}

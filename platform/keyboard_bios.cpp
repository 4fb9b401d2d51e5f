#include "platform/keyboard_bios.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tolmak {

namespace {

// A posted key ends the wait at once, so the wait costs no reaction time. Nothing but a key
// changes what a reading loop sees, so the bound only keeps a loop from sleeping for ever.
constexpr auto kIdleWait = std::chrono::seconds(1);
constexpr long kDefaultEmptyReadLimit = 20000;
constexpr std::size_t kBufferSlots = kKeyBufferCapacity + 1;  // one slot stays free, as in the BIOS

struct Keyboard {
    std::uint8_t flags = 0;
    std::array<std::uint16_t, kBufferSlots> buffer{};
    std::size_t head = 0;
    std::size_t tail = 0;
    std::deque<KeyboardEvent> events;
    KeyInterceptor interceptor;
    HiddenScreenRule hiddenRule;
    bool arrowsExtended = false;
    KeyboardSource source = KeyboardSource::None;
    long emptyReads = 0;
    long emptyReadLimit = kDefaultEmptyReadLimit;
};

Keyboard gKeyboard;

// Terminal keys arrive from the display thread; they wait here until the program reads.
std::mutex gPostedMutex;
std::condition_variable gPostedSignal;
struct PostedKey {
    TerminalKey key;
    bool screenHidden = false;
};
std::deque<PostedKey> gPosted;

bool bufferEmpty() {
    return gKeyboard.head == gKeyboard.tail;
}

void bufferPush(std::uint16_t word) {
    const std::size_t next = (gKeyboard.tail + 1) % kBufferSlots;
    if (next == gKeyboard.head) return;  // full: the BIOS drops the key
    gKeyboard.buffer[gKeyboard.tail] = word;
    gKeyboard.tail = next;
}

std::uint16_t bufferPop() {
    const std::uint16_t word = gKeyboard.buffer[gKeyboard.head];
    gKeyboard.head = (gKeyboard.head + 1) % kBufferSlots;
    return word;
}

// A key typed blind is dropped whole (its modifiers too) unless the rule lets its press through.
bool allowedWhileHidden(const std::vector<KeyboardEvent>& events) {
    if (!gKeyboard.hiddenRule) return false;
    std::uint8_t modifiers = 0;
    for (const KeyboardEvent& event : events) {
        if (event.kind == KeyboardEvent::Kind::ModifiersDown) modifiers |= event.modifiers;
        if (event.kind == KeyboardEvent::Kind::Press &&
            !gKeyboard.hiddenRule(event.press, modifiers))
            return false;
    }
    return true;
}

void takePosted() {
    std::deque<PostedKey> posted;
    {
        std::lock_guard lock(gPostedMutex);
        posted.swap(gPosted);
    }
    for (const PostedKey& p : posted) {
        const std::vector<KeyboardEvent> events = keyboardEventsFor(p.key);
        if (p.screenHidden && !allowedWhileHidden(events)) continue;
        for (const KeyboardEvent& event : events) gKeyboard.events.push_back(event);
    }
}

std::uint8_t stateValueOf(const KeyPress& press) {
    const std::uint8_t flags = gKeyboard.flags;
    std::uint8_t state = flags & (kStateCapsLock | kStateNumLock | kStateAlt | kStateCtrl);
    if (flags & (kFlagLeftShift | kFlagRightShift)) state |= kStateShift;
    if (press.extended || (press.arrow && gKeyboard.arrowsExtended)) state |= kStateExtended;
    return state;
}

void process(const KeyboardEvent& event) {
    switch (event.kind) {
        case KeyboardEvent::Kind::ModifiersDown:
            gKeyboard.flags |= event.modifiers;
            return;
        case KeyboardEvent::Kind::ModifiersUp:
            gKeyboard.flags &= static_cast<std::uint8_t>(~event.modifiers);
            return;
        case KeyboardEvent::Kind::Press:
            break;
    }
    KeyPress press = event.press;
    if (press.arrow) press.extended = gKeyboard.arrowsExtended;
    if (press.scan == kScanInsert && (press.word >> 8) == kScanInsert)
        gKeyboard.flags ^= kFlagInsert;
    if (gKeyboard.interceptor && gKeyboard.interceptor(press, stateValueOf(event.press))) return;
    if (press.word != 0) bufferPush(press.word);
}

}  // namespace

std::uint8_t keyboardFlags() {
    return gKeyboard.flags;
}
void setKeyboardFlags(std::uint8_t flags) {
    gKeyboard.flags = flags;
}

void stuffKeyBuffer(const std::vector<std::uint16_t>& words) {
    gKeyboard.head = 0;
    gKeyboard.tail = 0;
    for (std::size_t i = 0; i < words.size() && i < static_cast<std::size_t>(kKeyBufferCapacity);
         ++i)
        bufferPush(words[i]);
}

std::vector<std::uint16_t> keyBufferWords() {
    std::vector<std::uint16_t> words;
    for (auto at = static_cast<std::size_t>(gKeyboard.head);
         at != static_cast<std::size_t>(gKeyboard.tail); at = (at + 1) % kBufferSlots)
        words.push_back(gKeyboard.buffer[at]);
    return words;
}

std::optional<std::uint16_t> readKeyWord() {
    takePosted();
    bool progress = false;
    if (!gKeyboard.events.empty()) {
        const KeyboardEvent event = gKeyboard.events.front();
        gKeyboard.events.pop_front();
        process(event);
        progress = true;
    }
    if (!bufferEmpty()) {
        gKeyboard.emptyReads = 0;
        return bufferPop();
    }
    if (progress) {
        gKeyboard.emptyReads = 0;
        return std::nullopt;
    }
    if (gKeyboard.source == KeyboardSource::Terminal) {
        std::unique_lock lock(gPostedMutex);
        gPostedSignal.wait_for(lock, kIdleWait, [] { return !gPosted.empty(); });
    } else if (++gKeyboard.emptyReads > gKeyboard.emptyReadLimit) {
        gKeyboard.emptyReads = 0;
        throw KeyScriptExhausted();
    }
    return std::nullopt;
}

std::optional<std::uint16_t> peekKeyWord() {
    takePosted();
    while (!gKeyboard.events.empty()) {
        const KeyboardEvent event = gKeyboard.events.front();
        gKeyboard.events.pop_front();
        process(event);
    }
    if (bufferEmpty()) return std::nullopt;
    return gKeyboard.buffer[gKeyboard.head];
}

bool keyboardInputWaiting() {
    takePosted();
    return !gKeyboard.events.empty() || !bufferEmpty();
}

void setKeyInterceptor(KeyInterceptor interceptor) {
    gKeyboard.interceptor = std::move(interceptor);
}

void setArrowKeysExtended(bool extended) {
    gKeyboard.arrowsExtended = extended;
}
bool arrowKeysExtended() {
    return gKeyboard.arrowsExtended;
}

void setKeyboardSource(KeyboardSource source) {
    gKeyboard.source = source;
}
KeyboardSource keyboardSource() {
    return gKeyboard.source;
}
void setEmptyReadLimit(long limit) {
    gKeyboard.emptyReadLimit = limit;
}

void setHiddenScreenRule(HiddenScreenRule rule) {
    gKeyboard.hiddenRule = std::move(rule);
}

void postTerminalKey(const TerminalKey& key, bool screenHidden) {
    {
        std::lock_guard lock(gPostedMutex);
        gPosted.push_back({key, screenHidden});
    }
    gPostedSignal.notify_one();
}

void queueKeyboardEvents(const std::vector<KeyboardEvent>& events) {
    takePosted();
    for (const KeyboardEvent& event : events) gKeyboard.events.push_back(event);
}

void resetKeyboard() {
    {
        std::lock_guard lock(gPostedMutex);
        gPosted.clear();
    }
    const KeyboardSource source = gKeyboard.source;
    gKeyboard = Keyboard{};
    gKeyboard.source = source;
}

}  // namespace tolmak

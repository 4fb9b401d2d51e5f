#include "platform/keyboard_bios.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tolmak {

namespace {

// A posted key ends the wait at once, so the wait costs no reaction time.
// The wait only bounds how often an idle loop wakes (a wake costs CPU, not reaction time).
constexpr auto kIdleWait = std::chrono::milliseconds(50);
constexpr long kDefaultEmptyReadLimit = 20000;
constexpr std::size_t kBufferSlots = kKeyBufferCapacity + 1;  // one slot stays free, as in the BIOS

struct Keyboard {
    std::uint8_t flags = 0;
    std::array<std::uint16_t, kBufferSlots> buffer{};
    std::size_t head = 0;
    std::size_t tail = 0;
    std::deque<KeyboardEvent> events;
    KeyInterceptor interceptor;
    bool arrowsExtended = false;
    KeyboardSource source = KeyboardSource::None;
    long emptyReads = 0;
    long emptyReadLimit = kDefaultEmptyReadLimit;
};

Keyboard gKeyboard;

// Terminal keys arrive from the display thread; they wait here until the program reads.
std::mutex gPostedMutex;
std::condition_variable gPostedSignal;
std::deque<TerminalKey> gPosted;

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

void takePosted() {
    std::deque<TerminalKey> posted;
    {
        std::lock_guard lock(gPostedMutex);
        posted.swap(gPosted);
    }
    for (const TerminalKey& key : posted)
        for (const KeyboardEvent& event : keyboardEventsFor(key)) gKeyboard.events.push_back(event);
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

void postTerminalKey(const TerminalKey& key) {
    {
        std::lock_guard lock(gPostedMutex);
        gPosted.push_back(key);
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

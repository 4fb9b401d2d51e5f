#include "platform/interrupts.h"

#include <atomic>

namespace tolmak {

namespace {
std::atomic<bool> gEnabled{true};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

ProcessorFlags clearInterruptFlag() {
    return gEnabled.exchange(false) ? kInterruptFlag : ProcessorFlags{0};
}

void restoreInterruptFlag(ProcessorFlags flags) {
    gEnabled.store((flags & kInterruptFlag) != 0);
}

bool interruptsEnabled() {
    return gEnabled.load();
}

}  // namespace tolmak

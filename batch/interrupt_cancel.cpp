#include "batch/interrupt_cancel.h"

#include <signal.h>

namespace tolmak {

namespace {

volatile sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

void onInterrupt(int sig) {
    if (gInterrupted) {
        // The second one: the earlier handler takes it as soon as this one returns.
        sigaction(sig, &gPrevious, nullptr);
        raise(sig);
        return;
    }
    gInterrupted = 1;
}

}  // namespace

InterruptCancels::InterruptCancels() {
    gInterrupted = 0;
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGINT, &action, &gPrevious) == 0;
}

InterruptCancels::~InterruptCancels() {
    if (installed_) sigaction(SIGINT, &gPrevious, nullptr);
}

bool interruptRequested() {
    return gInterrupted != 0;
}

}  // namespace tolmak

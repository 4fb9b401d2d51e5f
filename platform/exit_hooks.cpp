#include "platform/exit_hooks.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <map>

namespace tolmak {

namespace {

std::multimap<int, std::function<void()>>& hooks() {
    static std::multimap<int, std::function<void()>> all;
    return all;
}

struct SafeHook {
    int rank;
    SignalSafeHook hook;
};
constexpr int kMaxSignalSafeHooks = 8;
// Filled before the handlers can run; the handler reads the count first.
SafeHook gSafeHooks[kMaxSignalSafeHooks];
std::atomic<int> gSafeHookCount{0};

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals that whoever started the program may have set to be ignored (nohup ignores SIGHUP, a
// shell ignores SIGINT and SIGQUIT for a job it runs in the background): they stay ignored.
constexpr int kKeptWhenIgnored[] = {SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool ignoredWhereInherited(int sig) {
    bool kept = false;
    for (int candidate : kKeptWhenIgnored) kept = kept || candidate == sig;
    struct sigaction current {};
    return kept && sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A stack of its own, so that a crash by stack overflow still reaches the handler.
alignas(16) char gSignalStack[64 * 1024];

void onSignal(int sig) {
    const int savedErrno = errno;
    runSignalSafeExitHooks();
    // The default action follows as soon as the handler returns: the signal stays blocked until
    // then, and a crash that is not raised comes again from the same instruction.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(sig, &defaultAction, nullptr);
    raise(sig);
    errno = savedErrno;
}

void onTerminate() {
    runExitHooks();
    gSafeHookCount.store(0);  // done already; the abort below only ends the program
    std::abort();
}

}  // namespace

void registerExitHook(int rank, std::function<void()> hook) {
    hooks().emplace(rank, std::move(hook));
}

void runExitHooks() {
    auto& all = hooks();
    while (!all.empty()) {
        auto node = all.extract(all.begin());
        node.mapped()();
    }
}

void registerSignalSafeExitHook(int rank, SignalSafeHook hook) {
    int count = gSafeHookCount.load();
    for (int i = 0; i < count; ++i)
        if (gSafeHooks[i].hook == hook) return;
    if (count == kMaxSignalSafeHooks) std::abort();  // a programming error: raise the limit
    // Kept sorted by rank, the same rank in order of registration.
    int at = count;
    while (at > 0 && gSafeHooks[at - 1].rank > rank) {
        gSafeHooks[at] = gSafeHooks[at - 1];
        --at;
    }
    gSafeHooks[at] = {rank, hook};
    gSafeHookCount.store(count + 1);
}

void runSignalSafeExitHooks() {
    const int count = gSafeHookCount.load();
    for (int i = 0; i < count; ++i) gSafeHooks[i].hook();
}

void installExitSignalHandlers() {
    stack_t stack{};
    stack.ss_sp = gSignalStack;
    stack.ss_size = sizeof gSignalStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;
    // One handler at a time: every other signal of the set waits until the first has ended it.
    sigemptyset(&action.sa_mask);
    for (int sig : kTerminatingSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kCrashSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kTerminatingSignals) {
        if (ignoredWhereInherited(sig)) continue;
        sigaction(sig, &action, nullptr);
    }
    for (int sig : kCrashSignals) sigaction(sig, &action, nullptr);
    std::set_terminate(onTerminate);
}

void allowCrashSignals(sigset_t& blocked) {
    for (int sig : kCrashSignals) sigdelset(&blocked, sig);
}

void endProgram(int code) {
    runExitHooks();
    gSafeHookCount.store(0);
    std::exit(code);
}

void clearExitHooks() {
    hooks().clear();
    gSafeHookCount.store(0);
}

}  // namespace tolmak

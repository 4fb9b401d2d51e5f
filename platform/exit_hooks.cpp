#include "platform/exit_hooks.h"

#include <unistd.h>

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

volatile std::sig_atomic_t gSignalled = 0;

void onSignal(int sig) {
    // The hooks write a port byte and restore the terminal; both must happen before the end.
    if (gSignalled) _exit(128 + sig);
    gSignalled = 1;
    runExitHooks();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onTerminate() {
    runExitHooks();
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

void installExitSignalHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onSignal);
    std::set_terminate(onTerminate);
}

void endProgram(int code) {
    runExitHooks();
    std::exit(code);
}

void clearExitHooks() {
    hooks().clear();
}

}  // namespace tolmak

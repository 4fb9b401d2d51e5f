#pragma once
// Every way out of the program (Exit, the fatal failure, a signal, an uncaught exception) runs the
// same hooks once, in order of their rank: the programmer lines go idle first, the terminal is
// put back last.
#include <functional>

namespace tolmak {

inline constexpr int kExitRankPortIdle = 0;
inline constexpr int kExitRankClock = 50;
inline constexpr int kExitRankTerminal = 100;

void registerExitHook(int rank, std::function<void()> hook);
// Runs every hook not yet run; safe to call more than once.
void runExitHooks();
// Installs the handlers for SIGINT, SIGTERM, SIGHUP and std::terminate, which run the hooks and
// end the program.
void installExitSignalHandlers();
// Runs the hooks and ends the process with the code.
[[noreturn]] void endProgram(int code);
// For tests: forget every hook.
void clearExitHooks();

}  // namespace tolmak

#pragma once
// Every way out of the program (Exit, the fatal failure, a signal, an uncaught exception) puts the
// programmer lines to idle first and the terminal back last.
//
// The ordinary ways out run the exit hooks once, in order of their rank. A signal may land
// anywhere, inside malloc or holding a lock, so its handler runs only the signal-safe hooks:
// plain functions that make async-signal-safe calls alone (write(), ioctl(), tcsetattr(), a port
// instruction) on state prepared before. Then the signal takes its default action, so that a
// terminating signal ends the program by that signal and a crash still leaves its core dump.
#include <signal.h>

#include <functional>

namespace tolmak {

inline constexpr int kExitRankPortIdle = 0;
// Temporary files of a write in progress are removed right after the lines are idle.
inline constexpr int kExitRankTemporaryFiles = 10;
inline constexpr int kExitRankClock = 50;
inline constexpr int kExitRankTerminal = 100;

void registerExitHook(int rank, std::function<void()> hook);
// Runs every hook not yet run; safe to call more than once.
void runExitHooks();

using SignalSafeHook = void (*)();
// Adds a hook for the signal path (once for each function; at most a few). Not to be called from
// a signal handler.
void registerSignalSafeExitHook(int rank, SignalSafeHook hook);
// Runs the signal-safe hooks in order of rank; async-signal-safe.
void runSignalSafeExitHooks();

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT (which end the program), for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (crashes), and for std::terminate. SIGHUP, SIGINT
// and SIGQUIT found ignored (nohup, a background job) are left ignored.
void installExitSignalHandlers();
// Takes the crash signals out of a set of blocked signals: a crash is signalled to the thread
// that caused it, and a thread that blocks it is ended without the handler.
void allowCrashSignals(sigset_t& blocked);
// Runs the hooks and ends the process with the code.
[[noreturn]] void endProgram(int code);
// For tests: forget every hook of both kinds.
void clearExitHooks();

}  // namespace tolmak

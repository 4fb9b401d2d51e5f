#pragma once
// Batch mode: one device command from the command line, for scripts and production benches. It
// runs the same start-up steps and the same device commands as the full-screen program, with the
// plain front end (lines on standard error) in place of the text interface, and ends with an
// exit code: 0 success, 1 the device disagreed, 2 bad usage or a refused command, 3 the
// programmer was not found or failed its check.

#include <cstdint>
#include <functional>

namespace tolmak {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDeviceDisagreed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoProgrammer = 3;

// Whether the arguments select batch mode: the first one begins with "-". No argument, or one
// that does not begin with "-", is the full-screen program with its file name.
bool batchModeSelected(int argc, char** argv);

// The settings and the bit delay of a run without the screen: the settings file (at
// gShell.SettingsPath) is read, never written, and the delay is measured with `measure` only when
// the file gave no ProgDelay or asks for a new measurement (AutoAdjustment On).
void takeSettingsAndBitDelay(const std::function<std::int16_t()>& measure);

// Runs batch mode to its end; the exit code. The caller ends the program with it, so that every
// way out leaves the programmer lines idle.
int runBatchMode(int argc, char** argv);

}  // namespace tolmak

#pragma once
// Batch mode's front end on the guided line test (shell_core/line_test.h): the stops as lines on a
// console, the answers read from a file descriptor.
#include <cstdio>

namespace tolmak {

// The line test on a console: each stop written to `out`, Enter (a line) goes on, "q" or the end
// of the input quits; the data-in line is written again whenever it changes. The exit code.
int runLineTestOnConsole(int inFd, std::FILE* out);

}  // namespace tolmak

#include "batch/console_line_test.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "batch/batch_mode.h"
#include "link/hardware_profile.h"
#include "shell_core/line_test.h"

namespace tolmak {

namespace {

// How often the console looks at the data-in line while it waits for a key.
constexpr int kConsolePollMs = 100;

void printStop(LineTestSession& session, std::FILE* out) {
    const auto texts = session.texts();
    std::fprintf(out, "Step %zu of %zu: %s\n", session.stop() + 1, lineTestStops().size(),
                 texts.front().c_str());
    for (std::size_t i = 1; i < texts.size(); ++i) std::fprintf(out, "  %s\n", texts[i].c_str());
    std::fprintf(out, "  %s\n", dataInText(gHardware, session.readStatus()).c_str());
    if (const std::string board = simulatedBoardText(); !board.empty())
        std::fprintf(out, "  %s\n", board.c_str());
    std::fprintf(out, "%s\n",
                 session.atLastStop() ? "Enter: end, q: quit" : "Enter: next, q: quit");
    std::fflush(out);
}

}  // namespace

int runLineTestOnConsole(int inFd, std::FILE* out) {
    LineTestSession session;
    if (!session.ready()) return kExitNoProgrammer;
    std::fprintf(out, "Line test on LPT%d\n", gHardware.LptPort);
    printStop(session, out);
    std::string typed;
    std::string lastDataIn = dataInText(gHardware, session.readStatus());
    for (;;) {
        pollfd waiting{inFd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kConsolePollMs);
        if (ready == 0) {
            // The user may be bridging the data line: say so as soon as it changes.
            const std::string now = dataInText(gHardware, session.readStatus());
            if (now != lastDataIn) std::fprintf(out, "  %s\n", now.c_str());
            std::fflush(out);
            lastDataIn = now;
            continue;
        }
        char chunk[64];
        const ssize_t n = ready < 0 ? -1 : ::read(inFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bool quit = false;
        for (ssize_t i = 0; i < n && !quit; ++i) {
            if (chunk[i] != '\n') {
                if (chunk[i] != '\r' && chunk[i] != ' ') typed += chunk[i];
                continue;
            }
            if (typed == "q" || typed == "Q") {
                quit = true;
            } else if (!session.next()) {
                quit = true;
            } else {
                printStop(session, out);
                lastDataIn = dataInText(gHardware, session.readStatus());
            }
            typed.clear();
        }
        if (quit) break;
    }
    std::fprintf(out, "Line test ended: all lines off.\n");
    std::fflush(out);
    return kExitSuccess;
}

}  // namespace tolmak

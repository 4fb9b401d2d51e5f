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

// The console's side of the session: what was typed since the last line end, and the data line as
// last shown.
class ConsoleLineTest {
  public:
    ConsoleLineTest(LineTestSession& session, std::FILE* out)
        : session_(session), out_(out), lastDataIn_(dataInText(gHardware, session.readStatus())) {}

    // The user may be bridging the data line: say so as soon as it changes.
    void watchDataLine() {
        const std::string now = dataInText(gHardware, session_.readStatus());
        if (now != lastDataIn_) std::fprintf(out_, "  %s\n", now.c_str());
        std::fflush(out_);
        lastDataIn_ = now;
    }

    // Takes what was read; false once the test ends (q, or the last stop passed).
    bool take(const char* chunk, ssize_t n) {
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                if (!lineEnded()) return false;
            } else if (chunk[i] != '\r' && chunk[i] != ' ') {
                typed_ += chunk[i];
            }
        }
        return true;
    }

  private:
    bool lineEnded() {
        const bool quit = typed_ == "q" || typed_ == "Q";
        typed_.clear();
        if (quit || !session_.next()) return false;
        printStop(session_, out_);
        lastDataIn_ = dataInText(gHardware, session_.readStatus());
        return true;
    }

    LineTestSession& session_;
    std::FILE* out_;
    std::string typed_;
    std::string lastDataIn_;
};

}  // namespace

int runLineTestOnConsole(int inFd, std::FILE* out) {
    LineTestSession session;
    if (!session.ready()) return kExitNoProgrammer;
    std::fprintf(out, "Line test on LPT%d\n", gHardware.LptPort);
    printStop(session, out);
    ConsoleLineTest console(session, out);
    for (;;) {
        pollfd waiting{inFd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kConsolePollMs);
        if (ready == 0) {
            console.watchDataLine();
            continue;
        }
        char chunk[64];
        const ssize_t n = ready < 0 ? -1 : ::read(inFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !console.take(chunk, n)) break;
    }
    std::fprintf(out, "Line test ended: all lines off.\n");
    std::fflush(out);
    return kExitSuccess;
}

}  // namespace tolmak

#include "platform/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>
#include <term.h>

#include "platform/cp437.h"
#include "platform/exit_hooks.h"
#include "platform/keyboard_bios.h"
#include "platform/text_screen.h"

namespace tolmak {

namespace {

// The display thread sleeps until a key, a screen change or a resize comes: it has nothing to do
// at any other time.
constexpr int kPollForever = -1;
constexpr int kEscapeDelayMilliseconds = 25;
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::milliseconds(1500);

// PC colour numbers 0-7 in curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { Full, Bold, Bold64, Mono };

std::thread gThread;
std::atomic<bool> gStop{false};
std::atomic<bool> gDone{false};
std::atomic<int> gStartResult{0};  // 0 pending, 1 running, -1 failed
std::string gProblem;
std::atomic<bool> gWakePending{false};
int gWakePipe[2] = {-1, -1};
void (*gOldTstp)(int) = SIG_DFL;
sigset_t gOldMask;

// What a signal handler needs to put the terminal back without ncurses: the modes from before
// the display started, and the control strings that end the display (attributes off, cursor
// shown, keypad mode off, alternate screen left), prepared while the display starts.
termios gSavedModes{};
char gLeaveSequence[512];
std::size_t gLeaveLength = 0;
std::atomic<bool> gRestoreArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void appendLeave(const char* text) {
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
    const std::size_t n = std::strlen(text);
    if (gLeaveLength + n > sizeof gLeaveSequence) return;
    std::memcpy(gLeaveSequence + gLeaveLength, text, n);
    gLeaveLength += n;
}

// Async-signal-safe, on state made beforehand. The modes come back first, so that they are back
// whatever happens to the write; output that a stopped terminal holds is restarted, and the write
// never waits: a terminal that takes nothing more just misses the leave sequence.
void restoreTerminalFromSignal() {
    if (!gRestoreArmed.exchange(false)) return;
    gStop.store(true);  // the display thread draws no more in the moment before the end
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
    tcflow(STDOUT_FILENO, TCOON);
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < gLeaveLength) {
        const ssize_t n = write(STDOUT_FILENO, gLeaveSequence + done, gLeaveLength - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The terminal's file description is the shell's too: it gets it back as it was.
    if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// The terminal went away (the pane was closed, the link dropped) without a hang-up signal
// reaching the program: it ends as that signal ends it, through the program's exit handler (the
// one of SIGTERM, when the hang-up signal itself is ignored), on the program's own thread.
void endOnHangUp() {
    struct sigaction hangUp {};
    sigaction(SIGHUP, nullptr, &hangUp);
    if (hangUp.sa_handler == SIG_IGN) {
        struct sigaction terminate {};
        sigaction(SIGTERM, nullptr, &terminate);
        if (terminate.sa_handler == SIG_IGN) terminate.sa_handler = SIG_DFL;
        sigaction(SIGHUP, &terminate, nullptr);
    }
    kill(getpid(), SIGHUP);
}

// A hang-up, an error, or input that reports readable with nothing to read (the end of input).
bool terminalGone(const pollfd& input) {
    if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    if (!(input.revents & POLLIN)) return false;
    int waiting = 0;
    return ioctl(input.fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

// ncurses notes a resize in its own handler; this one chains to it and wakes the display thread,
// which may be asleep in poll when the signal comes.
struct sigaction gCursesResize {};

void onResize(int sig) {
    const int savedErrno = errno;
    if (gCursesResize.sa_handler != SIG_DFL && gCursesResize.sa_handler != SIG_IGN &&
        gCursesResize.sa_handler != nullptr)
        gCursesResize.sa_handler(sig);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &byte, 1);
    errno = savedErrno;
}

void wake() {
    if (gWakePending.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &byte, 1);
}

// Everything below runs on the display thread only.
struct Terminal {
    ColourMode colours = ColourMode::Mono;
    std::map<int, TerminalKey> keys;
    TextGrid shown{};
    bool shownValid = false;
    CursorState cursor{};
    int cursorMode = -1;
    int cursorStyle = -1;
    bool tooSmall = false;
    const char* setStyle = nullptr;
    const char* resetStyle = nullptr;
};

const char* capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

void defineKeys(Terminal& t) {
    auto add = [&](int code, TermKeyKind kind, bool shift = false, bool ctrl = false,
                   bool alt = false) {
        if (code > 0) t.keys[code] = TerminalKey{kind, 0, shift, ctrl, alt};
    };
    add(KEY_UP, TermKeyKind::Up);
    add(KEY_DOWN, TermKeyKind::Down);
    add(KEY_LEFT, TermKeyKind::Left);
    add(KEY_RIGHT, TermKeyKind::Right);
    add(KEY_HOME, TermKeyKind::Home);
    add(KEY_END, TermKeyKind::End);
    add(KEY_PPAGE, TermKeyKind::PageUp);
    add(KEY_NPAGE, TermKeyKind::PageDown);
    add(KEY_IC, TermKeyKind::Insert);
    add(KEY_DC, TermKeyKind::Delete);
    add(KEY_A1, TermKeyKind::Home);
    add(KEY_A3, TermKeyKind::PageUp);
    add(KEY_C1, TermKeyKind::End);
    add(KEY_C3, TermKeyKind::PageDown);
    add(KEY_ENTER, TermKeyKind::Enter);
    add(KEY_BACKSPACE, TermKeyKind::Backspace);
    add(KEY_BTAB, TermKeyKind::Tab, true);
    add(KEY_SR, TermKeyKind::Up, true);
    add(KEY_SF, TermKeyKind::Down, true);
    add(KEY_SLEFT, TermKeyKind::Left, true);
    add(KEY_SRIGHT, TermKeyKind::Right, true);
    add(KEY_SHOME, TermKeyKind::Home, true);
    add(KEY_SEND, TermKeyKind::End, true);
    add(KEY_SPREVIOUS, TermKeyKind::PageUp, true);
    add(KEY_SNEXT, TermKeyKind::PageDown, true);
    add(KEY_SIC, TermKeyKind::Insert, true);
    add(KEY_SDC, TermKeyKind::Delete, true);
    // The modified cursor keys that xterm-like terminals describe as kUP3, kNXT5 and so on.
    struct Named {
        const char* base;
        TermKeyKind kind;
    };
    const Named named[] = {{"kUP", TermKeyKind::Up},      {"kDN", TermKeyKind::Down},
                           {"kLFT", TermKeyKind::Left},   {"kRIT", TermKeyKind::Right},
                           {"kHOM", TermKeyKind::Home},   {"kEND", TermKeyKind::End},
                           {"kPRV", TermKeyKind::PageUp}, {"kNXT", TermKeyKind::PageDown},
                           {"kIC", TermKeyKind::Insert},  {"kDC", TermKeyKind::Delete}};
    for (const Named& n : named) {
        for (int suffix = 2; suffix <= 8; ++suffix) {
            const std::string name = std::string(n.base) + std::to_string(suffix);
            const char* sequence = capability(name.c_str());
            if (sequence == nullptr) continue;
            const int bits = suffix - 1;  // 1 shift, 2 alt, 4 ctrl
            add(key_defined(sequence), n.kind, bits & 1, bits & 4, bits & 2);
        }
    }
}

void setupColours(Terminal& t) {
    if (!has_colors() || start_color() == ERR) {
        t.colours = ColourMode::Mono;
        return;
    }
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
        t.colours = ColourMode::Full;
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                init_pair(static_cast<short>(1 + fg * 8 + bg),
                          static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0)),
                          kCursesColour[bg]);
        return;
    }
    t.colours = COLOR_PAIRS >= 65 ? ColourMode::Bold : ColourMode::Bold64;
    const int base = t.colours == ColourMode::Bold ? 1 : 0;
    for (int fg = 0; fg < 8; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            const int pair = base + fg * 8 + bg;
            if (pair > 0 && pair < COLOR_PAIRS)
                init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
        }
}

void cellLook(const Terminal& t, std::uint8_t attr, attr_t& attrs, short& pair) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    switch (t.colours) {
        case ColourMode::Full:
            pair = static_cast<short>(1 + fg * 8 + bg);
            break;
        case ColourMode::Bold:
        case ColourMode::Bold64:
            pair = static_cast<short>((t.colours == ColourMode::Bold ? 1 : 0) + (fg & 7) * 8 + bg);
            if (fg >= 8) attrs |= A_BOLD;
            break;
        case ColourMode::Mono:
            pair = 0;
            if (bg != 0) attrs |= A_REVERSE;
            if (fg >= 8) attrs |= A_BOLD;
            break;
    }
}

void showTooSmall(Terminal& t) {
    erase();
    curs_set(0);
    t.cursorMode = 0;
    const std::string message[] = {"TOLMAK needs a terminal of at least 80 x 25 characters.",
                                   "This one has " + std::to_string(COLS) + " x " +
                                       std::to_string(LINES) + "; please make it larger."};
    for (int i = 0; i < 2; ++i) {
        const std::string& line = message[i];
        const int row = LINES / 2 - 1 + i;
        const int col =
            COLS > static_cast<int>(line.size()) ? (COLS - static_cast<int>(line.size())) / 2 : 0;
        mvaddnstr(row < 0 ? 0 : row, col, line.c_str(), COLS);
    }
    refresh();
    t.shownValid = false;
}

void applyCursor(Terminal& t, const CursorState& cursor) {
    const bool block = cursor.lastLine - cursor.firstLine >= 4;
    const int mode = cursor.visible ? (block ? 2 : 1) : 0;
    if (mode != t.cursorMode) {
        if (curs_set(mode) == ERR && mode == 2) curs_set(1);
        t.cursorMode = mode;
    }
    // The cursor shape follows the scan lines where the terminal can set it: blinking block or
    // blinking underline, as the PC cursor blinks.
    const int style = block ? 1 : 3;
    if (cursor.visible && t.setStyle != nullptr && style != t.cursorStyle) {
        putp(tparm(const_cast<char*>(t.setStyle), style, 0, 0, 0, 0, 0, 0, 0, 0));
        t.cursorStyle = style;
    }
    if (cursor.visible) move(cursor.row - 1, cursor.column - 1);
}

void draw(Terminal& t, bool full) {
    if (LINES < kScreenRows || COLS < kScreenColumns) {
        if (!t.tooSmall || full) showTooSmall(t);
        t.tooSmall = true;
        return;
    }
    if (t.tooSmall) {
        t.tooSmall = false;
        clear();
        full = true;
    }
    TextGrid grid;
    CursorState cursor;
    // The grid may be held by a thread that a signal stopped; then the exit is not held up.
    while (!trySnapshotScreen(grid, cursor)) {
        if (gStop.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!t.shownValid) full = true;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * kScreenColumns + c);
            if (!full && grid[i] == t.shown[i]) continue;
            wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(grid[i].ch)), L'\0'};
            attr_t attrs = A_NORMAL;
            short pair = 0;
            cellLook(t, grid[i].attr, attrs, pair);
            cchar_t cell;
            setcchar(&cell, text, attrs, pair, nullptr);
            mvadd_wch(r, c, &cell);
        }
    }
    t.shown = grid;
    t.shownValid = true;
    applyCursor(t, cursor);
    refresh();
}

// A key typed while the terminal is too small for the screen is marked: the user cannot see what
// it would do.
void post(const TerminalKey& key) {
    postTerminalKey(key, LINES < kScreenRows || COLS < kScreenColumns);
}

void takeCode(Terminal& t, int code, bool alt, bool& resized) {
    if (code == KEY_RESIZE) {
        resized = true;
        return;
    }
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
        const int n = code - KEY_F(0);
        TerminalKey key{TermKeyKind::Function, (n - 1) % 12 + 1};
        const int group = (n - 1) / 12;  // plain, shift, ctrl, ctrl+shift, alt, alt+shift
        key.shift = group == 1 || group == 3 || group == 5;
        key.ctrl = group == 2 || group == 3;
        key.alt = alt || group >= 4;
        post(key);
        return;
    }
    const auto found = t.keys.find(code);
    if (found == t.keys.end()) return;
    TerminalKey key = found->second;
    key.alt = key.alt || alt;
    post(key);
}

void takeChar(wint_t ch, bool alt) {
    TerminalKey key;
    key.alt = alt;
    switch (ch) {
        case 0:
            post(TerminalKey{TermKeyKind::AltAlone});
            return;
        case 8:
        case 127:
            key.kind = TermKeyKind::Backspace;
            break;
        case 9:
            key.kind = TermKeyKind::Tab;
            break;
        case 10:
        case 13:
            key.kind = TermKeyKind::Enter;
            break;
        case 27:
            key.kind = TermKeyKind::Escape;
            break;
        default:
            if (ch < 32) {
                key.value = static_cast<int>(ch);
                key.ctrl = true;
            } else {
                const int code = unicodeToCp437(static_cast<char32_t>(ch));
                if (code < 0) return;
                key.value = code;
            }
            break;
    }
    post(key);
}

bool readInput(Terminal& t) {
    bool resized = false;
    wint_t ch;
    int kind;
    while ((kind = get_wch(&ch)) != ERR) {
        if (kind == KEY_CODE_YES) {
            takeCode(t, static_cast<int>(ch), false, resized);
            continue;
        }
        if (ch != 27) {
            takeChar(ch, false);
            continue;
        }
        // Escape followed at once by a key is that key with Alt, as terminals send Alt+key.
        wint_t next;
        const int nextKind = get_wch(&next);
        if (nextKind == ERR) {
            takeChar(27, false);
        } else if (nextKind == KEY_CODE_YES) {
            // Terminals send Alt with a function or cursor key as a modifier of the key itself;
            // Escape before such a key is the Esc key typed just before it.
            takeChar(27, false);
            takeCode(t, static_cast<int>(next), false, resized);
        } else if (next >= 32 && next != 127) {
            takeChar(next, true);
        } else if (next == 13) {
            takeChar(13, true);
        } else {
            takeChar(27, false);
            unget_wch(next);
        }
    }
    return resized;
}

void displayThread() {
    sigset_t blocked;
    sigfillset(&blocked);
    sigdelset(&blocked, SIGWINCH);
    allowCrashSignals(blocked);
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);

    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        gStartResult = -1;
        gDone = true;
        return;
    }
    Terminal t;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMilliseconds);
    // Flow control off: Ctrl+S and Ctrl+Q are keys of the program, and a stopped terminal would
    // stop the display thread in its write, and with it every key.
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        def_prog_mode();
    }
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &gCursesResize);
    setupColours(t);
    defineKeys(t);
    t.setStyle = capability("Ss");
    t.resetStyle = capability("Se");
    gLeaveLength = 0;
    appendLeave(capability("sgr0"));
    // The screen blanked in the default colours before it is left (see the ordinary end below).
    appendLeave(capability("clear"));
    appendLeave(t.resetStyle);
    appendLeave(capability("cnorm"));
    appendLeave(capability("rmkx"));
    appendLeave(capability("rmcup"));
    curs_set(0);
    t.cursorMode = 0;
    gRestoreArmed = true;
    gStartResult = 1;

    bool full = true;
    bool gone = false;
    while (!gStop.load()) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, full ? 0 : kPollForever) < 0) fds[0].revents = fds[1].revents = 0;
        if (terminalGone(fds[0])) {
            gone = true;
            break;
        }
        char drain[64];
        while (read(gWakePipe[0], drain, sizeof drain) > 0) {
        }
        const bool woken = gWakePending.exchange(false);
        if (readInput(t)) full = true;
        if (gStop.load()) break;
        if (woken || full) draw(t, full);
        for (int bells = takeBellRequests(); bells > 0; --bells) beep();
        full = false;
    }
    if (gone) {
        // Nothing can be drawn any more; the exit handler puts back what it can.
        endOnHangUp();
        gDone = true;
        return;
    }
    sigaction(SIGWINCH, &gCursesResize, nullptr);
    gRestoreArmed = false;  // ended the ordinary way below
    if (t.resetStyle != nullptr) putp(t.resetStyle);
    // The screen blanked in the default colours before it is left: a terminal whose window grew
    // meanwhile (tmux) may give lines of it back to the normal screen, which must then be blank
    // rather than the program's coloured ones.
    attrset(A_NORMAL);
    bkgdset(' ');
    clear();
    refresh();
    curs_set(1);
    endwin();
    delscreen(screen);
    gDone = true;
}

}  // namespace

std::string terminalDisplayProblem() {
    return gProblem;
}

bool terminalDisplayStart() {
    if (gThread.joinable()) return true;
    gProblem.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        gProblem = "the full-screen program needs a terminal on standard input and output";
        return false;
    }
    // ncurses would end the program itself on a terminal type that terminfo lacks.
    const char* type = std::getenv("TERM");
    int setupError = 0;
    if (type == nullptr || *type == '\0' ||
        setupterm(const_cast<char*>(type), STDOUT_FILENO, &setupError) != OK) {
        gProblem = std::string("the terminal type \"") + (type ? type : "") +
                   "\" is not known to terminfo; set TERM to one that is";
        return false;
    }
    del_curterm(cur_term);
    // Only the character set follows the user's locale: numbers in files stay as the C locale
    // writes and reads them.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    if (tcgetattr(STDIN_FILENO, &gSavedModes) != 0) return false;
    registerSignalSafeExitHook(kExitRankTerminal, restoreTerminalFromSignal);
    // The program cannot be suspended: a DOS program never was, and ncurses would otherwise
    // answer Ctrl+Z from the program's thread while the display thread draws.
    gOldTstp = std::signal(SIGTSTP, SIG_IGN);
    // A resize must reach the display thread, which sleeps until something comes: the signal is
    // held off on this thread (and the threads it starts later) and open only on the display's.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &resize, &gOldMask);
    gStop = false;
    gDone = false;
    gStartResult = 0;
    gWakePending = false;
    gThread = std::thread(displayThread);
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (gStartResult.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (gStartResult.load() != 1) {
        if (gProblem.empty()) gProblem = "the terminal could not be set up for the full screen";
        gRestoreArmed = false;
        gStop = true;
        if (gDone.load())
            gThread.join();
        else
            gThread.detach();
        std::signal(SIGTSTP, gOldTstp);
        pthread_sigmask(SIG_SETMASK, &gOldMask, nullptr);
        return false;
    }
    setScreenChangeListener(wake);
    wake();
    return true;
}

void terminalDisplayStop() {
    if (!gThread.joinable()) return;
    gStop = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &byte, 1);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (!gDone.load() && std::chrono::steady_clock::now() < deadline) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (gDone.load())
        gThread.join();
    else
        gThread.detach();
    std::signal(SIGTSTP, gOldTstp);
    pthread_sigmask(SIG_SETMASK, &gOldMask, nullptr);
}

}  // namespace tolmak

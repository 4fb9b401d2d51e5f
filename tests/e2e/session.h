#pragma once
// A user's session of the real program in a real terminal: a detached tmux session of 80 x 25
// runs the program in a fresh folder of its own, keys go in with send-keys, and the screen comes
// back with capture-pane. Every wait is bounded.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolmak::e2e {

// The result of a shell command: its exit status and what it printed (stdout and stderr).
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::string& command);
std::string shellQuote(const std::string& text);
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

class Session {
  public:
    // A fresh folder holding a copy of the built program and its DEVICE.INI.
    explicit Session(const std::string& name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path(const std::string& name) const { return folder_ / name; }
    // Copies a file of the fixtures folder into the session's folder.
    void copyFixture(const std::string& name, const std::string& as = "");

    // The environment the program starts with: by default the simulated programmer on LPT1 on
    // the virtual clock, reporting to simReport() (TOLMAK_SIM_TRACE).
    std::map<std::string, std::string> environment;
    // Put before the program on its command line (e.g. a command that changes the user).
    std::string wrapper;
    // The lines the terminal keeps above its screen (tmux's history-limit), as start finds it.
    int historyLimit = 0;

    // Starts the program (by default the copy in the folder) with the arguments, in the folder.
    bool start(const std::string& arguments = "", const std::string& program = "");
    // Ends the terminal and what runs in it; start then begins anew in the same folder.
    void stop() const;
    // Gives the terminal another size, as a user dragging its window would.
    void resize(int columns, int rows) const;
    // Sends tmux key names ("F4", "M-f", "Enter", "C-c") or, with literal, the text as typed.
    void keys(const std::string& keyNames) const;
    void type(const std::string& text) const;

    std::vector<std::string> screen() const;
    std::string line(int row) const;
    bool contains(const std::string& text, int row = 0) const;
    // Waits until the screen shows the text (on the row, or anywhere for row 0).
    bool waitFor(const std::string& text, int row = 0) const;
    bool waitGone(const std::string& text, int row = 0) const;
    bool waitUntil(const std::function<bool()>& done) const;
    // The screen framed for a failure message.
    std::string dump() const;

    // After the program ended: its exit status and whether the terminal modes came back.
    bool waitForEnd(int& status) const;
    bool terminalModesKept() const;
    // The process id of the program (the pane's child), 0 when unknown.
    int programPid() const;

    // The simulated programmer's report file, and the rules it says the program broke ("broken:"
    // lines). The session ends its program and fails the test on any such line when it ends.
    std::filesystem::path simReport() const { return path("sim-report.txt"); }
    std::vector<std::string> brokenRules() const;

    std::chrono::seconds timeout{20};

  private:
    std::string tmux(const std::string& args, bool* ok = nullptr) const;
    void writeConfig() const;
    // Ends a program still running (SIGTERM) and fails the test on a rule its report says it
    // broke.
    void checkSimReport() const;

    std::filesystem::path folder_;
    std::string socket_;
    std::filesystem::path socketFile_;
    std::string config_;
    mutable bool started_ = false;  // a program runs whose report is still to be checked
};

// Whether tmux can run on this machine; scenarios skip themselves when it cannot.
bool tmuxAvailable();

// Whether this run is a CI run (CI=true), where every tool the tests need has been installed
// and a test that cannot run is a failure rather than a skip.
bool underCi();

// Held by the tests that install on this machine or run a build of their own (make install,
// dpkg -i), so that two suites on the same host, from two build folders, take turns: an flock on
// a file in /run/lock (or /tmp), held from construction to destruction, waiting for the other.
class HostLock {
  public:
    HostLock();
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace tolmak::e2e

// Ends the test when what it needs is not there: a skip on a developer's machine, a failure
// under CI=true, so that a missing tool or a terminal that cannot start never passes unseen.
#define TOLMAK_REQUIRE(condition, why)                           \
    if (condition) {                                             \
    } else if (::tolmak::e2e::underCi())                         \
        FAIL() << why << " (a skip is a failure under CI=true)"; \
    else                                                         \
        GTEST_SKIP() << why

#include "session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace tolmak::e2e {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(50);
int gSessionNumber = 0;
}  // namespace

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool tmuxAvailable() {
    return runCommand("tmux -V").status == 0;
}

HostLock::HostLock() {
    for (const char* folder : {"/run/lock", "/var/lock", "/tmp"}) {
        const std::string file = std::string(folder) + "/tolmak-host-tests.lock";
        fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
    }
    if (fd_ < 0) {
        ADD_FAILURE() << "no lock file for the tests that install on this machine";
        return;
    }
    // Another user's file stays usable by everyone.
    ::fchmod(fd_, 0666);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "flock: " << std::strerror(errno);
            return;
        }
    }
}

HostLock::~HostLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

Session::Session(const std::string& name) {
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++gSessionNumber);
    socket_ = "tolmak-e2e-" + tag;
    folder_ = fs::temp_directory_path() / ("tolmak-e2e-" + name + "-" + tag);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Reachable by another user too, for the scenarios that run the program as one.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
    fs::copy_file(TOLMAK_CATALOGUE, folder_ / "DEVICE.INI");
    // The server's socket file, which tmux leaves behind after kill-server.
    const char* tmuxTmp = std::getenv("TMUX_TMPDIR");
    socketFile_ = fs::path(tmuxTmp && *tmuxTmp ? tmuxTmp : "/tmp") /
                  ("tmux-" + std::to_string(getuid())) / socket_;
    config_ = folder_.string() + ".tmux.conf";
    environment = {{"TOLMAK_LPT1", "sim,virtual"}, {"TOLMAK_SIM_TRACE", simReport().string()}};
}

void Session::writeConfig() const {
    // tmux's own terminal description where the system has it, else the older screen one.
    const bool tmuxTerm = runCommand("infocmp tmux-256color >/dev/null").status == 0;
    writeFile(config_, std::string("set -g default-terminal ") +
                           (tmuxTerm ? "tmux-256color" : "screen") + "\nset -g history-limit " +
                           std::to_string(historyLimit) + "\nset -g remain-on-exit off\n");
}

Session::~Session() {
    checkSimReport();
    tmux("kill-server");
    std::error_code ec;
    fs::remove(socketFile_, ec);
    fs::remove(config_, ec);
    if (std::getenv("TOLMAK_E2E_KEEP") == nullptr) fs::remove_all(folder_, ec);
}

std::string Session::tmux(const std::string& args, bool* ok) const {
    const auto result =
        runCommand("LANG=C.UTF-8 timeout 10 tmux -u -L " + socket_ + " -f " + config_ + " " + args);
    if (ok) *ok = result.status == 0;
    return result.output;
}

void Session::copyFixture(const std::string& name, const std::string& as) {
    fs::copy_file(fs::path(TOLMAK_E2E_FIXTURES) / name, folder_ / (as.empty() ? name : as),
                  fs::copy_options::overwrite_existing);
}

bool Session::start(const std::string& arguments, const std::string& program) {
    std::string env = "env LANG=C.UTF-8";
    for (const auto& [key, value] : environment) env += " " + key + "=" + shellQuote(value);
    const std::string self = program.empty() ? (folder_ / "tolmak").string() : program;
    // The report file made beforehand, so that a program run as another user can write it.
    if (!fs::exists(simReport())) writeFile(simReport(), "");
    fs::permissions(simReport(), fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                    fs::perms::others_exec));
    // The shell stays after the program, so that its status and what it left on the terminal
    // can be read (a Ctrl+C typed for the program does not end it); the terminal modes are
    // compared before and after.
    const std::string script =
        "trap : INT; cd " + shellQuote(folder_.string()) + " && before=$(stty -g); " + wrapper +
        " " + env + " " + shellQuote(self) + " " + arguments +
        "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo terminal modes kept;"
        " echo \"program status $status\"; sleep 600";
    writeConfig();
    bool ok = false;
    tmux("new-session -d -s e2e -x 80 -y 25 " + shellQuote(script), &ok);
    started_ = ok;
    return ok;
}

void Session::stop() const {
    checkSimReport();
    tmux("kill-session -t e2e");
    started_ = false;
}

void Session::resize(int columns, int rows) const {
    tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void Session::keys(const std::string& keyNames) const {
    tmux("send-keys -t e2e " + keyNames);
}

void Session::type(const std::string& text) const {
    tmux("send-keys -t e2e -l " + shellQuote(text));
}

std::vector<std::string> Session::screen() const {
    const std::string text = tmux("capture-pane -p -t e2e");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Session::line(int row) const {
    const auto lines = screen();
    return row >= 1 && row <= static_cast<int>(lines.size())
               ? lines[static_cast<std::size_t>(row - 1)]
               : std::string();
}

bool Session::contains(const std::string& text, int row) const {
    if (row > 0) return line(row).find(text) != std::string::npos;
    for (const auto& l : screen())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool Session::waitUntil(const std::function<bool()>& done) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(kPoll);
    }
    return done();
}

bool Session::waitFor(const std::string& text, int row) const {
    return waitUntil([&] { return contains(text, row); });
}

bool Session::waitGone(const std::string& text, int row) const {
    return waitUntil([&] { return !contains(text, row); });
}

std::string Session::dump() const {
    std::string all = "screen:\n";
    for (const auto& l : screen()) all += "|" + l + "\n";
    return all;
}

bool Session::waitForEnd(int& status) const {
    const std::string mark = "program status ";
    if (!waitFor(mark)) return false;
    for (const auto& l : screen()) {
        const auto at = l.find(mark);
        if (at != std::string::npos) {
            status = std::atoi(l.c_str() + at + mark.size());
            return true;
        }
    }
    return false;
}

bool Session::terminalModesKept() const {
    return contains("terminal modes kept");
}

std::vector<std::string> Session::brokenRules() const {
    std::vector<std::string> broken;
    std::istringstream lines(readFile(simReport()));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("broken:")) broken.push_back(line);
    return broken;
}

void Session::checkSimReport() const {
    const auto report = environment.find("TOLMAK_SIM_TRACE");
    if (!started_ || report == environment.end() || report->second != simReport().string()) return;
    // The report is complete once the program has ended, by whatever way.
    int status = -1;
    const int pid = programPid();
    if (pid > 0 && !contains("program status ")) kill(pid, SIGTERM);
    if (!waitForEnd(status)) ADD_FAILURE() << "the program did not end\n" << dump();
    for (const std::string& rule : brokenRules()) ADD_FAILURE() << "simulated part: " << rule;
}

int Session::programPid() const {
    // The pane runs the shell; the program is its child.
    const std::string shell = tmux("display-message -p -t e2e '#{pane_pid}'");
    const std::string pid = std::to_string(std::atoi(shell.c_str()));
    return std::atoi(readFile("/proc/" + pid + "/task/" + pid + "/children").c_str());
}

}  // namespace tolmak::e2e

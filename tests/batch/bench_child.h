#pragma once
// The built program run as a child process the way a production bench runs it: from a work
// folder of its own with the simulated programmer on LPT1, the simulated part kept in a store
// file, standard output and error in files. The child is started with fork and exec so that a
// test can signal it, limit it or start it with signals ignored, and wait for it by its id.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tolmak::batch_testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct ChildOptions {
    std::string store = "part.txt";  // TOLMAK_SIM_STORE, relative to the work folder
    std::string output = "child";    // standard output and error go to NAME.out and NAME.err
    std::vector<int> ignored;        // signals the child starts with set to SIG_IGN
    std::optional<rlim_t> fileSizeLimit;
    std::vector<std::string> prefix;  // a command the program is started through
    std::string port = "sim";         // TOLMAK_LPT1
};

// The options of a child whose store and output files bear that name.
inline ChildOptions named(const std::string& name) {
    ChildOptions options;
    options.store = name + ".txt";
    options.output = name;
    return options;
}

// A folder with the program and DEVICE.INI, a work folder in it, and the fixture program
// "blink.hex" there.
class BenchFolder {
  public:
    explicit BenchFolder(const std::string& name) {
        folder_ = fs::temp_directory_path() / ("tolmak-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(CATALOGUE_PATH, folder_ / "DEVICE.INI");
        fs::copy_file(fs::path(FIXTURES_PATH) / "eeprom84_8.hex", work("blink.hex"));
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::permissions(folder_ / "work", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // The folder of the program, where its settings file lies.
    fs::path programFolder() const { return folder_; }

    fs::path work(const std::string& name = "") const {
        return name.empty() ? folder_ / "work" : folder_ / "work" / name;
    }

    // Starts the program with the arguments; the child's process id.
    pid_t start(const std::vector<std::string>& arguments, const ChildOptions& o = {}) const {
        std::vector<std::string> argv = o.prefix;
        argv.push_back((folder_ / "tolmak").string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("TOLMAK_", 0) != 0) env.push_back(entry);
        }
        env.push_back("TOLMAK_LPT1=" + o.port);
        env.push_back("TOLMAK_SIM_STORE=" + o.store);
        // Everything the child needs is made before the fork: the child only calls what is safe
        // between fork and exec.
        std::vector<char*> args, envs;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envs.push_back(e.data());
        envs.push_back(nullptr);
        const std::string workFolder = work().string();
        const std::string out = work(o.output + ".out").string();
        const std::string err = work(o.output + ".err").string();
        const std::string program = argv.front();
        // Ignored in the parent across the fork, so that a signal sent at once finds the child
        // ignoring it already.
        std::vector<struct sigaction> previous(o.ignored.size());
        for (std::size_t i = 0; i < o.ignored.size(); ++i) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(o.ignored[i], &ignore, &previous[i]);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(workFolder.c_str()) != 0) _exit(125);
            const int in = open("/dev/null", O_RDONLY);
            const int o1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int o2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o1 < 0 || o2 < 0) _exit(125);
            dup2(in, 0);
            dup2(o1, 1);
            dup2(o2, 2);
            if (o.fileSizeLimit) {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = *o.fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (program.find('/') == std::string::npos) {
                execvpe(program.c_str(), args.data(), envs.data());
            } else {
                execve(program.c_str(), args.data(), envs.data());
            }
            _exit(127);
        }
        for (std::size_t i = 0; i < o.ignored.size(); ++i) {
            sigaction(o.ignored[i], &previous[i], nullptr);
        }
        return pid;
    }

    // Waits for the child; its wait status.
    static int finish(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    // Runs the program to its end: the exit code (-1 when a signal ended it).
    int run(const std::vector<std::string>& arguments, const ChildOptions& o = {}) const {
        const int status = finish(start(arguments, o));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err(const std::string& output = "child") const {
        return readFile(work(output + ".err"));
    }

  private:
    fs::path folder_;
};

// The program words of a stored simulated part (all numbers of the store are hexadecimal);
// empty when there is no store.
inline std::vector<unsigned> storedProgramWords(const fs::path& store) {
    std::istringstream in(readFile(store));
    std::string name;
    unsigned config = 0, id = 0, count = 0;
    std::vector<unsigned> words;
    if (!(in >> name >> std::hex >> config)) return words;
    for (int k = 0; k < 4; ++k) in >> id;
    in >> count;
    for (unsigned a = 0, w = 0; a < count && in >> w; ++a) words.push_back(w);
    return words;
}

// The serial number a stored part holds in RETLW words from the start location, least
// significant byte first; nothing when the words are not all RETLW words.
inline std::optional<unsigned> storedSerialNumber(const fs::path& store, unsigned start,
                                                  unsigned length) {
    constexpr unsigned kRetlwMask = 0x3F00, kRetlw = 0x3400;
    const auto words = storedProgramWords(store);
    if (words.size() < start + length) return std::nullopt;
    unsigned n = 0;
    for (unsigned i = 0; i < length; ++i) {
        const unsigned w = words[start + i];
        if ((w & kRetlwMask) != kRetlw) return std::nullopt;
        n |= (w & 0xFF) << (8 * i);
    }
    return n;
}

}  // namespace tolmak::batch_testing

#pragma once
// Runs a built tool the way a user does from a shell: in a folder of its own, with arguments,
// its console output collected apart as standard output and standard error.
#include <filesystem>
#include <string>
#include <vector>

namespace tools_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A fresh empty folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Starts the program with the given arguments in the folder and waits for it to end. With a
// file size limit (bytes) the files the program writes may not grow past it, as on a full disk;
// its standard output is then discarded, since the running display would outgrow the limit.
ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, long fileSizeLimit = 0);

// The same with standard output on a terminal (a pseudo-terminal that passes the bytes through
// unchanged); out holds what the terminal received.
ToolRun runToolOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder);

// Starts the program in the folder without waiting for it; its standard output goes to outFd
// (to /dev/null when -1), standard input and error to /dev/null. The signals that end a program
// take their default action in it, whatever the test runner inherited.
int startTool(const std::string& program, const std::vector<std::string>& arguments,
              const std::filesystem::path& folder, int outFd = -1);
// Waits for a started program; its wait status.
int waitForTool(int pid);

std::string readFile(const std::filesystem::path& name);
void writeFile(const std::filesystem::path& name, const std::string& text);

}  // namespace tools_test

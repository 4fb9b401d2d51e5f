#include "platform/synced_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace tolmak {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file

WriteOutcome failure(int error, const fs::path& file) {
    WriteOutcome outcome;
    outcome.failure = {error, std::strerror(error), file};
    return outcome;
}

void syncFolder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const int synced = ::fsync(fd);
    ::close(fd);
}

// Writes all of the text, going on after a signal cut a write short.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the file for appending (created when missing, a symbolic link followed), checked to be a
// regular file; the descriptor, or -1 with the outcome saying why.
int openForAppend(const fs::path& name, const AppendRules& rules, bool& existed,
                  WriteOutcome& outcome) {
    std::error_code ec;
    if (rules.makeFolders && name.has_parent_path()) fs::create_directories(name.parent_path(), ec);
    if (ec) {
        outcome = failure(ec.value(), name);
        return -1;
    }
    existed = fs::exists(name, ec);
    // Not blocking: a FIFO with no reader is refused instead of waited on.
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
               kNewFileMode);
    if (fd < 0) {
        // A symbolic link to a log is followed as any other file's name is.
        if (errno != ELOOP) {
            outcome = failure(errno, name);
            return -1;
        }
        std::error_code linkError;
        const fs::path target = fs::canonical(name, linkError);
        if (linkError) {
            outcome = failure(linkError.value(), name);
            return -1;
        }
        return openForAppend(target, rules, existed, outcome);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        outcome = failure(errno, name);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        outcome = failure(EINVAL, name);
        outcome.failure.reason = "Is not a regular file";
        return -1;
    }
    // A new file's name survives a power cut too.
    if (!existed) syncFolder(name);
    return fd;
}

}  // namespace

WriteOutcome appendableCheck(const fs::path& name, const AppendRules& rules) {
    bool existed = false;
    WriteOutcome outcome;
    const int fd = openForAppend(name, rules, existed, outcome);
    if (fd < 0) return outcome;
    ::close(fd);
    outcome.ok = true;
    return outcome;
}

WriteOutcome appendLineSynced(const fs::path& name, std::string_view text,
                              const AppendRules& rules) {
    bool existed = false;
    WriteOutcome outcome;
    const int fd = openForAppend(name, rules, existed, outcome);
    if (fd < 0) return outcome;
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    int error = result != 0 ? errno : 0;
    struct stat before {};
    if (error == 0 && ::fstat(fd, &before) != 0) error = errno;
    std::string line;
    if (before.st_size == 0) {
        line = rules.headerWhenEmpty;
        if (!line.empty()) line += "\r\n";
    }
    line += text;
    line += "\r\n";
    if (error == 0 && (!writeAll(fd, line) || ::fsync(fd) != 0)) {
        error = errno != 0 ? errno : EIO;
        // A line that did not go whole is taken back, so that the next one starts a line.
        if (::ftruncate(fd, before.st_size) == 0) static_cast<void>(::fsync(fd));
    }
    // Closing the file gives up the lock.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failure(error, name);
    outcome.ok = true;
    return outcome;
}

}  // namespace tolmak

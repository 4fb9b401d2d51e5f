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

}  // namespace

WriteOutcome appendLineSynced(const fs::path& name, std::string_view text) {
    std::error_code ec;
    if (name.has_parent_path()) fs::create_directories(name.parent_path(), ec);
    if (ec) return failure(ec.value(), name);
    const bool existed = fs::exists(name, ec);
    // Not blocking: a FIFO with no reader is refused instead of waited on.
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
               kNewFileMode);
    if (fd < 0) {
        // A symbolic link to a log is followed as any other file's name is.
        if (errno != ELOOP) return failure(errno, name);
        std::error_code linkError;
        const fs::path target = fs::canonical(name, linkError);
        if (linkError) return failure(linkError.value(), name);
        return appendLineSynced(target, text);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error, name);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        WriteOutcome outcome = failure(EINVAL, name);
        outcome.failure.reason = "Is not a regular file";
        return outcome;
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    std::string line(text);
    line += "\r\n";
    int error = result != 0 ? errno : 0;
    struct stat before {};
    if (error == 0 && ::fstat(fd, &before) != 0) error = errno;
    if (error == 0 && (!writeAll(fd, line) || ::fsync(fd) != 0)) {
        error = errno != 0 ? errno : EIO;
        // A line that did not go whole is taken back, so that the next one starts a line.
        if (::ftruncate(fd, before.st_size) == 0) static_cast<void>(::fsync(fd));
    }
    // Closing the file gives up the lock.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failure(error, name);
    if (!existed) syncFolder(name);
    WriteOutcome outcome;
    outcome.ok = true;
    return outcome;
}

}  // namespace tolmak

#include "platform/file_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/exit_hooks.h"

namespace fs = std::filesystem;

namespace tolmak {

namespace {

// Links followed from a name before giving up, as the system's own limit for a path does.
constexpr int kMaxLinkHops = 40;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as a file made by open() is
constexpr mode_t kUsualUmask = 022;
constexpr const char* kTempSuffix = ".~XXXXXX";
// The part of the target's name that the temporary name keeps, so that the name with its suffix
// stays within the longest name a folder entry may have.
constexpr std::size_t kTempNameStem = 200;

// The names of the temporary files that exist right now, where a signal handler can read them
// without allocating: a slot is claimed before the file is made and given up once the file is
// renamed or removed.
constexpr int kTempSlots = 4;
struct TempSlot {
    std::atomic<bool> used{false};
    char name[PATH_MAX];
};
TempSlot gTempSlots[kTempSlots];

int claimSlot() {
    for (int i = 0; i < kTempSlots; ++i) {
        bool expected = false;
        if (gTempSlots[i].used.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) gTempSlots[slot].used.store(false);
}

// The process's umask, read without changing it (umask() can only be read by setting it, which
// races with any other thread that makes a file).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return kUsualUmask;
}

std::string systemText(int error) {
    return std::strerror(error);
}

// What a name stands for once its symbolic links are followed.
struct Resolved {
    fs::path target;
    bool exists = false;
    struct stat status {};
};

// Follows the links of a name; a link that points nowhere names the file to create. Fills the
// failure when the links go round in circles or a step cannot be read.
bool resolveTarget(const fs::path& name, Resolved& out, WriteFailure& failure) {
    fs::path path = name;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                failure = {errno, systemText(errno), path};
                return false;
            }
            out.target = path;
            out.exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out.target = path;
            out.exists = true;
            out.status = st;
            return true;
        }
        char next[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), next, sizeof next - 1);
        if (length < 0) {
            failure = {errno, systemText(errno), path};
            return false;
        }
        next[length] = '\0';
        const fs::path linked = next;
        path = linked.is_absolute() ? linked : path.parent_path() / linked;
    }
    failure = {ELOOP, systemText(ELOOP), name};
    return false;
}

// Why an existing file may not be replaced: anything but a regular file, and a file without any
// write permission bit. The mode bits are looked at rather than access() alone, which says yes
// to root for every file: a file made read-only is kept whoever runs the program.
bool refuseExisting(const Resolved& r, WriteFailure& failure) {
    const mode_t mode = r.status.st_mode;
    const char* kind = nullptr;
    int error = EINVAL;
    if (S_ISDIR(mode)) {
        failure = {EISDIR, systemText(EISDIR), r.target};
        return true;
    }
    if (S_ISFIFO(mode)) kind = "Is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "Is a device, not a regular file";
    if (S_ISSOCK(mode)) kind = "Is a socket, not a regular file";
    if (kind == nullptr && !S_ISREG(mode)) kind = "Is not a regular file";
    if (kind != nullptr) {
        failure = {error, kind, r.target};
        return true;
    }
    if ((mode & kAnyWriteBit) == 0) {
        failure = {EACCES, "Is read-only", r.target};
        return true;
    }
    if (::access(r.target.c_str(), W_OK) != 0) {
        failure = {errno, systemText(errno), r.target};
        return true;
    }
    return false;
}

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The template of the temporary name: in the target's folder, absolute so that the signal path
// finds it whatever the current folder is by then.
std::string tempTemplate(const fs::path& target) {
    std::error_code ec;
    fs::path folder = fs::absolute(folderOf(target), ec);
    if (ec) folder = folderOf(target);
    const std::string stem = target.filename().string().substr(0, kTempNameStem);
    return (folder / (stem + kTempSuffix)).string();
}

// Flushes the folder entry of the rename to the disk. A file system that cannot sync a folder
// has still done the rename, so nothing is reported from here.
void syncFolder(const fs::path& target) {
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const int synced = ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string WriteFailure::text() const {
    return file.string() + ": " + reason;
}

void removeTemporaryFilesFromSignal() {
    for (TempSlot& slot : gTempSlots) {
        if (slot.used.load()) ::unlink(slot.name);
    }
}

ReplacingWriter::ReplacingWriter(const fs::path& name) : target_(name) {
    failure_.file = name;
    Resolved resolved;
    if (!resolveTarget(name, resolved, failure_)) return;
    target_ = resolved.target;
    failure_.file = target_;
    if (resolved.exists && refuseExisting(resolved, failure_)) return;
    replacing_ = resolved.exists;
    oldMode_ = resolved.status.st_mode & kPermissionBits;

    const std::string pattern = tempTemplate(target_);
    if (pattern.size() >= PATH_MAX) {
        fail(ENAMETOOLONG);
        return;
    }
    registerSignalSafeExitHook(kExitRankTemporaryFiles, removeTemporaryFilesFromSignal);
    slot_ = claimSlot();
    if (slot_ < 0) {
        fail(EMFILE);
        return;
    }
    // The slot holds the name while mkostemp fills it in, so that a signal that comes once the
    // file exists finds its final name there.
    char* slotName = gTempSlots[slot_].name;
    std::memcpy(slotName, pattern.c_str(), pattern.size() + 1);
    const int fd = ::mkostemp(slotName, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        releaseSlot(slot_);
        slot_ = -1;
        fail(error);
        return;
    }
    temp_ = slotName;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        discard();
        fail(error);
    }
}

ReplacingWriter::~ReplacingWriter() {
    discard();
}

void ReplacingWriter::fail(int error, std::string reason) {
    if (failure_.error != 0) return;  // the first cause is the one to report
    failure_.error = error;
    failure_.reason = reason.empty() ? systemText(error) : std::move(reason);
    failure_.file = target_;
}

void ReplacingWriter::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    releaseSlot(slot_);
    slot_ = -1;
}

void ReplacingWriter::write(std::string_view text) {
    if (!ok()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        fail(errno != 0 ? errno : EIO);
}

void ReplacingWriter::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

bool ReplacingWriter::commit() {
    if (!ok()) {
        discard();
        return false;
    }
    const int fd = ::fileno(file_);
    // The replaced file's permission bits, or the usual ones of a new file.
    const mode_t mode = replacing_ ? oldMode_ : (kNewFileMode & ~currentUmask());
    if (std::fflush(file_) != 0) {
        fail(errno);
    } else if (::fchmod(fd, mode) != 0) {
        fail(errno);
    } else if (::fsync(fd) != 0) {
        fail(errno);
    }
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) fail(errno);
    if (failure_.error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (failure_.error != 0) {
        discard();
        return false;
    }
    // Renamed: the name is the target's now and must not be removed by a signal.
    temp_.clear();
    releaseSlot(slot_);
    slot_ = -1;
    syncFolder(target_);
    return true;
}

WriteOutcome replaceFileContents(const fs::path& name, std::string_view text) {
    ReplacingWriter writer(name);
    writer.write(text);
    WriteOutcome outcome;
    outcome.ok = writer.commit();
    if (!outcome.ok) outcome.failure = writer.failure();
    return outcome;
}

std::optional<WriteFailure> replaceRefusal(const fs::path& name) {
    // A writer that is given up: it makes and removes its temporary file, which proves the folder
    // takes new files.
    ReplacingWriter writer(name);
    if (writer.ok()) return std::nullopt;
    return writer.failure();
}

}  // namespace tolmak

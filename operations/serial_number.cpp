#include "operations/serial_number.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "platform/exit_hooks.h"
#include "platform/text_file.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace fs = std::filesystem;

namespace tolmak {

SerialNumberRecord gSerial;

namespace {

constexpr std::uint16_t kIdDigitTop = 15;
constexpr auto kLockPollInterval = std::chrono::milliseconds(20);
constexpr int kMaxLinkDepth = 40;
constexpr const char* kNothingProgrammed = "Nothing was programmed.";
// After the lines are idle, before the terminal is put back.
constexpr int kExitRankSerialLock = kExitRankPortIdle + 10;

// What mode 0 stored in SN.INI for the part being programmed, so that a failed Program can give
// its number back.
struct Reservation {
    fs::path file;
    std::string storedText;
    std::string previousText;  // what the file held before, byte for byte
    std::int32_t given = 0;    // the number the part was given
};
std::optional<Reservation> gReservation;

std::string number(long long value) {
    // Decimal with a blank in front of a non-negative number and a blank behind it.
    return (value >= 0 ? " " : "") + std::to_string(value) + " ";
}

std::int32_t nextNumber(std::int32_t n) {
    // Past the largest 32-bit number the count wraps, as a 32-bit register does.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}

// A number that does not fit its field leaves the field as it was, as in the settings file.
void readSerialNumber(const std::string& line) {
    const long long n = leadingNumber(LineValue(line));
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
        gSerial.SerialNumber = static_cast<std::int32_t>(n);
}

// The lines of a text as the text-file reader gives them: split at LF, a CR before it dropped.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

void readSerialLines(const std::vector<std::string>& lines) {
    // By position: line 1 the number, line 2 the start location, line 3 the length.
    if (lines.size() > 0) readSerialNumber(lines[0]);
    if (lines.size() > 1) parseLeadingNumber(LineValue(lines[1]), gSerial.StartLocation);
    if (lines.size() > 2) parseLeadingNumber(LineValue(lines[2]), gSerial.SerialLength);
}

// What SN.INI holds now: its text, nothing when there is no such file, or the reason it cannot
// be read. A name that is not a plain file (a folder, a FIFO, a device) is not opened at all.
struct SerialFileState {
    bool exists = false;
    std::string text;
    std::string problem;  // empty when the state is known
};

SerialFileState serialFileState(const fs::path& file) {
    SerialFileState state;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT) state.problem = std::strerror(errno);
        return state;
    }
    state.exists = true;
    if (S_ISDIR(st.st_mode)) {
        state.problem = std::strerror(EISDIR);
        return state;
    }
    if (!S_ISREG(st.st_mode)) {
        state.problem = "It is not a regular file";
        return state;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.problem = std::strerror(errno);
        return state;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            state.text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            state.problem = std::strerror(errno);
            break;
        }
    }
    ::close(fd);
    return state;
}

// The file is replaced whole through a new file renamed over it, so that a kill or a full disk
// leaves the last number stored intact. Empty, or the reason it failed.
std::string writeSerialFile(const fs::path& file, const std::string& text) {
    const WriteOutcome written = replaceFileContents(file, text);
    if (written) return "";
    return written.failure.reason;
}

// The lock file held now, for the signal path: a bench ended by a signal while it holds the lock
// removes the file as it would have. The name is set before the flag and the flag cleared before
// the file is removed, so that the signal path never removes a file another bench holds.
char gHeldLockPath[PATH_MAX];
std::atomic<bool> gLockHeld{false};

void removeHeldLockFile() {
    if (gLockHeld.load()) ::unlink(gHeldLockPath);
}

// The exclusive lock of one serial-number file, held for the life of the object. Another bench
// that holds it is waited for, and after a second the user is told why nothing moves. The lock
// file is removed by its holder before the lock is let go; a bench that then finds it locked a
// file no longer under that name takes the lock of the current one instead.
class SerialFileLock {
  public:
    explicit SerialFileLock(fs::path path) : path_(std::move(path)) {}
    ~SerialFileLock() {
        if (fd_ < 0) return;
        gLockHeld.store(false);
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    SerialFileLock(const SerialFileLock&) = delete;
    SerialFileLock& operator=(const SerialFileLock&) = delete;

    // Empty when the lock is held, else the reason it cannot be taken.
    std::string acquire() {
        const auto start = std::chrono::steady_clock::now();
        bool told = false;
        std::string problem;
        while (fd_ < 0 && problem.empty()) {
            int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                // A lock file that exists but may not be written still takes a lock.
                const int openError = errno;
                fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    problem = std::strerror(openError);
                    break;
                }
            }
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    problem = std::strerror(errno);
                    break;
                }
                const std::chrono::duration<double> waited =
                    std::chrono::steady_clock::now() - start;
                if (!told && waited.count() >= kSerialWaitNoticeSeconds) {
                    frontEnd().waitNotice(kSerialWaitText);
                    told = true;
                }
                std::this_thread::sleep_for(kLockPollInterval);
            }
            if (problem.empty() && sameFile(fd)) {
                fd_ = fd;
                keepForSignals();
            } else {
                ::close(fd);
            }
        }
        if (told) frontEnd().waitNotice("");
        return problem;
    }

  private:
    void keepForSignals() const {
        const std::string& name = path_.native();
        if (name.size() >= sizeof gHeldLockPath) return;
        registerSignalSafeExitHook(kExitRankSerialLock, removeHeldLockFile);
        std::memcpy(gHeldLockPath, name.c_str(), name.size() + 1);
        gLockHeld.store(true);
    }

    // Whether the locked file is still the one of that name.
    bool sameFile(int fd) const {
        struct stat held;
        struct stat named;
        return ::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    fs::path path_;
    int fd_ = -1;
};

// Puts the number held into the image, if the start location and length make room for it.
void putNumberIntoImage() {
    const int length = gSerial.SerialLength;
    const int start = gSerial.StartLocation;
    if (serialNumberFitsImage()) {
        std::uint32_t v = static_cast<std::uint32_t>(gSerial.SerialNumber);
        for (int i = 0; i < length; ++i) {
            SetProgramWord(start + i, static_cast<std::uint16_t>((v & 0xFF) | kRetlw));
            v = (v & 0xFFFFFF00u) / 256;
        }
    }
}

void refuse(const std::string& line1, const std::string& reason) {
    MessageBox(kBoxError, kModeOk, line1, reason, kNothingProgrammed);
}

// Mode 0: reads the number, stores the next one and keeps what was stored, all under the lock.
bool reserveSerialNumber() {
    gReservation.reset();
    const fs::path file = writeTarget(kSerialFileName);
    SerialFileLock lock(serialLockPath(file));
    if (const std::string problem = lock.acquire(); !problem.empty()) {
        refuse("SN.INI could not be locked!", problem);
        return false;
    }
    const SerialFileState state = serialFileState(file);
    if (!state.problem.empty()) {
        refuse("SN.INI could not be read!", state.problem);
        return false;
    }
    if (state.exists) {
        readSerialLines(linesOf(state.text));
        if (gSerial.SerialLength > kSerialMaxLength) gSerial.SerialLength = kSerialMaxLength;
    } else {
        // A missing file is created with the values held, at first serial number 1.
        gSerial.SerialNumber = nextNumber(gSerial.SerialNumber);
    }
    SerialNumberRecord stored = gSerial;
    stored.SerialNumber = nextNumber(gSerial.SerialNumber);
    const std::string text = serialFileText(stored);
    if (const std::string problem = writeSerialFile(file, text); !problem.empty()) {
        refuse("SN.INI could not be written!", problem);
        return false;
    }
    // Given back, a file that was missing holds the number this part was given, as if it had
    // been created with the values held.
    const std::string previous = state.exists ? state.text : serialFileText(gSerial);
    gReservation = Reservation{file, text, previous, gSerial.SerialNumber};
    return true;
}

}  // namespace

fs::path serialLockPath(const fs::path& serialFile) {
    fs::path real = serialFile;
    std::error_code ec;
    for (int depth = 0; depth < kMaxLinkDepth && fs::is_symlink(real, ec); ++depth) {
        const fs::path target = fs::read_symlink(real, ec);
        if (ec) break;
        real = target.is_absolute() ? target : real.parent_path() / target;
    }
    real += kSerialLockSuffix;
    return real;
}

std::string serialFileText(const SerialNumberRecord& r) {
    return "SerialNumber=" + number(r.SerialNumber) + "\r\n" +
           "StartLocation=" + number(r.StartLocation) + "\r\n" +
           "Lenght=" + number(r.SerialLength) + "\r\n";
}

void IncrementId() {
    auto& id = gImage.IdWords;
    id[3] = static_cast<std::uint16_t>(id[3] + 1);
    if (id[3] > kIdDigitTop) {
        id[3] = 0;
        id[2] = static_cast<std::uint16_t>(id[2] + 1);
        if (id[2] > kIdDigitTop) {
            id[2] = 0;
            id[1] = static_cast<std::uint16_t>(id[1] + 1);
            if (id[1] > kIdDigitTop) {
                id[1] = 0;
                id[0] = static_cast<std::uint16_t>(id[0] + 1);
            }
        }
    }
}

bool serialNumberFitsImage() {
    const int length = gSerial.SerialLength;
    const int start = gSerial.StartLocation;
    return length >= 1 && length <= kSerialMaxLength && start >= 1 &&
           start <= gDevice.ProgramSize - length;
}

bool ApplySerialNumber(int mode) {
    if (mode == 0) {
        if (!reserveSerialNumber()) return false;
        putNumberIntoImage();
        return true;
    }
    bool stored = true;
    if (gReservation) {
        // The next number was stored before the part was programmed.
        gSerial.SerialNumber = nextNumber(gReservation->given);
        gReservation.reset();
    } else {
        gSerial.SerialNumber = nextNumber(gSerial.SerialNumber);
        const fs::path file = writeTarget(kSerialFileName);
        SerialFileLock lock(serialLockPath(file));
        std::string problem = lock.acquire();
        if (problem.empty()) problem = writeSerialFile(file, serialFileText(gSerial));
        stored = problem.empty();
        if (!stored) {
            // A bench must not hand out this number twice without knowing it.
            MessageBox(kBoxError, kModeOk, "SN.INI could not be written!",
                       "Serial number" + number(gSerial.SerialNumber), "is not stored.");
        }
    }
    putNumberIntoImage();
    return stored;
}

void ReturnSerialNumber() {
    if (!gReservation) return;
    const Reservation reservation = std::move(*gReservation);
    gReservation.reset();
    SerialFileLock lock(serialLockPath(reservation.file));
    if (!lock.acquire().empty()) return;
    // Another bench may have taken the next number since: then this one stays a gap.
    const SerialFileState state = serialFileState(reservation.file);
    if (!state.problem.empty() || !state.exists || state.text != reservation.storedText) return;
    writeSerialFile(reservation.file, reservation.previousText);
}

}  // namespace tolmak

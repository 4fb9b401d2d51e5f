#include "operations/serial_number.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "operations/command_options.h"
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

// The three lines of SN.INI, by position, and the most it may hold: three lines of a number
// each need little, and a file far longer is not read at all.
constexpr std::size_t kSerialLines = 3;
constexpr std::size_t kLongestSerialFile = 4 * kLongestTextLine;
// The most of a value that a refusal quotes.
constexpr std::size_t kQuotedValue = 24;

// A value of SN.INI as a whole number: an optional sign and decimal digits, nothing else, within
// the field's range. Anything else means the file is damaged: taken as 0 or as the value held, it
// would restart or repeat the numbering.
std::optional<long long> wholeNumber(const std::string& value, long long lowest,
                                     long long highest) {
    const std::size_t digitsFrom = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
    const std::string digits = value.substr(digitsFrom);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // More digits than any value of a field has is out of range whatever they are.
    if (digits.find_first_not_of('0') != std::string::npos &&
        digits.size() - digits.find_first_not_of('0') > 10)
        return std::nullopt;
    long long n = std::stoll(digits);
    if (value[0] == '-') n = -n;
    if (n < lowest || n > highest) return std::nullopt;
    return n;
}

std::string quoted(const std::string& value) {
    if (value.size() <= kQuotedValue) return "\"" + value + "\"";
    return "\"" + value.substr(0, kQuotedValue) + "...\"";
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

// Takes the three values into the record held, by position: line 1 the number, line 2 the
// start location, line 3 the length, whatever their keys. Empty when they were taken; otherwise
// why the file is damaged, and the record is left as it was.
std::string readSerialLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return "It is empty.";
    for (std::size_t i = 0; i < lines.size() && i < kSerialLines; ++i) {
        if (lines[i].size() > kLongestTextLine) {
            return "Line " + std::to_string(i + 1) + " is longer than " +
                   std::to_string(kLongestTextLine) + " characters.";
        }
    }
    if (lines.size() < kSerialLines) {
        return "It has " + std::to_string(lines.size()) + " of its " +
               std::to_string(kSerialLines) + " lines.";
    }
    constexpr long long kLowest16 = std::numeric_limits<std::int16_t>::min();
    constexpr long long kHighest16 = std::numeric_limits<std::int16_t>::max();
    const struct {
        long long lowest, highest;
    } ranges[kSerialLines] = {
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
        {kLowest16, kHighest16},
        {kLowest16, kHighest16}};
    long long values[kSerialLines] = {};
    for (std::size_t i = 0; i < kSerialLines; ++i) {
        const std::string value = LineValue(lines[i]);
        const auto n = wholeNumber(value, ranges[i].lowest, ranges[i].highest);
        if (!n) {
            return "Line " + std::to_string(i + 1) + " holds " + quoted(value) + ", no number of " +
                   std::to_string(ranges[i].lowest) + " to " + std::to_string(ranges[i].highest) +
                   ".";
        }
        values[i] = *n;
    }
    gSerial.SerialNumber = static_cast<std::int32_t>(values[0]);
    gSerial.StartLocation = static_cast<std::int16_t>(values[1]);
    gSerial.SerialLength = static_cast<std::int16_t>(values[2]);
    return "";
}

// Whether the number held goes into program memory: a length of 1 to 4 (a longer one is used as
// 4) and a start location from which it fits.
bool numberHasItsPlace() {
    const int length = std::min<int>(gSerial.SerialLength, kSerialMaxLength);
    const int start = gSerial.StartLocation;
    return length >= 1 && start >= 1 && start <= gDevice.ProgramSize - length;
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
            if (state.text.size() > kLongestSerialFile) {
                state.problem = "It is longer than " + std::to_string(kLongestSerialFile) +
                                " bytes: no SN.INI is.";
                state.text.clear();
                break;
            }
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
        // A damaged file is not taken for a number: the numbering would start again, or a
        // number go into two parts.
        if (const std::string damage = readSerialLines(linesOf(state.text)); !damage.empty()) {
            refuse("SN.INI is damaged!", damage);
            return false;
        }
        if (gSerial.SerialLength > kSerialMaxLength) gSerial.SerialLength = kSerialMaxLength;
    } else if (gCommandOptions.SerialNumberRequired) {
        refuse("SN.INI is missing!", "There is no serial number to program.");
        return false;
    } else {
        // A missing file is created with the values held, at first serial number 1.
        gSerial.SerialNumber = nextNumber(gSerial.SerialNumber);
    }
    if (gCommandOptions.SerialNumberRequired && !numberHasItsPlace()) {
        refuse("SN.INI gives the number no place:",
               "StartLocation" + number(gSerial.StartLocation) + "and Lenght" +
                   number(gSerial.SerialLength) + "do not fit " + gDevice.Name + ".");
        return false;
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

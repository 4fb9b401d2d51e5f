#include "operations/production_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "operations/device_id.h"
#include "operations/status_lines.h"

namespace tolmak {

namespace {

constexpr int kWordDigits = 4;
constexpr std::uint16_t kRevisionMask = 0x001F;

// An open file descriptor, closed however the scope ends.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string reason(int error) {
    return std::strerror(error);
}

void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) static_cast<void>(::fsync(fd.get()));
}

// Opens the log for appending, created when missing. A FIFO or device is refused before anything
// waits on it: only a regular file is a log.
int openLog(const std::filesystem::path& file, std::string& problem) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = reason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    // A new log's name survives a power cut too.
    if (!existed) syncFolderOf(file);
    return fd;
}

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

std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Whether a command's line carries the image's checksum and configuration word: the commands
// that write, compare or read them.
bool concernsImage(DeviceCommandId id) {
    return id == DeviceCommandId::Program || id == DeviceCommandId::Verify ||
           id == DeviceCommandId::Read;
}

}  // namespace

std::string commandWord(DeviceCommandId id) {
    switch (id) {
        case DeviceCommandId::Program:
            return "program";
        case DeviceCommandId::Verify:
            return "verify";
        case DeviceCommandId::Read:
            return "read";
        case DeviceCommandId::BlankCheck:
            return "blank-check";
        case DeviceCommandId::ProgramFuses:
            return "fuses";
        case DeviceCommandId::Erase:
            return "erase";
    }
    return "";
}

std::string resultWord(OpResult result) {
    switch (result) {
        case OpResult::Ok:
            return "ok";
        case OpResult::Cancelled:
            return "cancelled";
        case OpResult::Unsupported:
            return "unsupported";
        case OpResult::HardwareFault:
            return "hardware fault";
        case OpResult::Refused:
            return "refused";
        case OpResult::Failed:
            return "failed";
        case OpResult::Interrupted:
            return "interrupted";
    }
    return "";
}

std::string logTime(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

ProductionRecord recordOfCommand(DeviceCommandId id, OpResult result, int exitCode,
                                 std::int64_t startedAt, double seconds) {
    ProductionRecord r;
    r.time = logTime(startedAt);
    r.command = commandWord(id);
    r.device = gDevice.Name;
    const CommandNotes& notes = commandNotes();
    if (notes.deviceIdWord) {
        r.deviceId = FormatHex(deviceIdOf(*notes.deviceIdWord), kWordDigits);
        r.revision = std::to_string(*notes.deviceIdWord & kRevisionMask);
    }
    if (notes.serialWritten) r.serial = std::to_string(*notes.serialWritten);
    if (concernsImage(id))
        r.checksum =
            FormatHex(static_cast<int>(programChecksum(gDevice, gImage) & 0xFFFF), kWordDigits);
    if (concernsImage(id) || id == DeviceCommandId::ProgramFuses) {
        r.config = FormatHex(gImage.ConfigWord, kWordDigits);
        if (gDevice.FuseSet2 != 0) r.config += " " + FormatHex(gImage.ConfigWord2, kWordDigits);
    }
    r.result = resultWord(result);
    r.exitCode = exitCode;
    r.seconds = seconds;
    return r;
}

std::string productionLogLine(const ProductionRecord& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    const std::string fields[] = {
        r.time,   r.command,  r.device, r.deviceId, r.revision,
        r.serial, r.checksum, r.config, r.result,   std::to_string(r.exitCode),
        seconds};
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) line += ",";
        line += csvField(fields[i]);
    }
    return line;
}

std::optional<std::string> productionLogProblem(const std::filesystem::path& file) {
    std::string problem;
    const Descriptor fd(openLog(file, problem));
    if (fd.get() < 0) return file.string() + ": " + problem;
    return std::nullopt;
}

std::optional<std::string> appendProductionLog(const std::filesystem::path& file,
                                               const ProductionRecord& record) {
    std::string problem;
    const Descriptor fd(openLog(file, problem));
    if (fd.get() < 0) return file.string() + ": " + problem;
    // The lock goes with the descriptor; another bench waits for it, never long: one write and
    // one sync.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return file.string() + ": " + reason(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return file.string() + ": " + reason(errno);
    std::string text;
    // The program's text files end their lines in CR LF.
    if (st.st_size == 0) text = std::string(kProductionLogHeader) + "\r\n";
    text += productionLogLine(record) + "\r\n";
    if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
        const int error = errno;
        // A line that did not go whole is taken back, so the next bench's line starts a line.
        if (::ftruncate(fd.get(), st.st_size) == 0) ::fsync(fd.get());
        return file.string() + ": " + reason(error != 0 ? error : ENOSPC);
    }
    return std::nullopt;
}

}  // namespace tolmak

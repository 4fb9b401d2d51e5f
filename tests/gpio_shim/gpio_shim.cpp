// A GPIO chip for machines that have none, for tests only: preloaded into a program
// (LD_PRELOAD), it answers one chip node the way the Linux GPIO character device does through its
// first interface (chip info, line info, line handles, setting and getting values, lines another
// program holds), and answers the checks libgpiod makes that the node is a GPIO chip (the node's
// type and its device number in sysfs). The chip's lines are wired, by a pin map, to the
// simulated programmer board with a simulated part in its socket, so the program under test runs
// its real GPIO backend and libgpiod against it. Everything else goes on to the C library.
//
// What it cannot prove: the electrical side (level shifting, the Vpp switch's rise time, a 3.3 V
// pin driving a 5 V part), the timing of a real GPIO controller (each ioctl here lasts one bus
// cycle of the simulated port), and the kernel interfaces libgpiod 1.6 does not use (the second
// interface, events).
//
// The environment sets it up:
//   TOLMAK_TEST_GPIO_NODE    the node it answers (default /dev/gpiochip0)
//   TOLMAK_TEST_GPIO_PINS    how the board is wired to the lines (the pin map's text; default
//                            the program's default map); ":low" marks a line whose board input
//                            is active low
//   TOLMAK_TEST_GPIO_PART    the part in the socket (default PIC16F628A; "none" for an empty one)
//   TOLMAK_TEST_GPIO_BUSY    a line offset that another program holds
//   TOLMAK_TEST_GPIO_REPORT  a file rewritten at each close of a line handle: what the program did
//                            to the chip and what the part received (key=value lines)
//   TOLMAK_TEST_GPIO_TERM_AFTER  N: SIGTERM reaches the program once the part has taken N loads;
//                            the settings of values after it are its handler's
//   TOLMAK_TEST_GPIO_LINES   a file in which the board reports its lines (sim/line_report.h),
//                            rewritten by the signal handler's settings of values too
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "shell_core/gpio_pins.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"
#include "tests/shim_support/part_report.h"

namespace {

using namespace tolmak;

constexpr unsigned kLineCount = 54;  // as many as a Raspberry Pi's first chip
constexpr unsigned kChipMajor = 254;
constexpr unsigned kChipMinor = 0;
constexpr const char* kChipLabel = "tolmak-test-gpio";
constexpr const char* kOtherConsumer = "another-program";
constexpr int kMaxFds = 16;
constexpr std::uint64_t kBusCycleNs = VirtualClock::kDefaultPortAccessNs;
constexpr std::size_t kBoardTraceKept = 4096;
// The board's data byte in its default wiring (sim::BoardWiring).
constexpr std::uint8_t kDataOutBit = 0x01, kClockBit = 0x02, kVddBit = 0x04, kVppBit = 0x08,
                       kVpp2Bit = 0x10, kStatusData = 0x40;

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using StatFn = int (*)(const char*, struct stat*);
using RealpathFn = char* (*)(const char*, char*);
using AccessFn = int (*)(const char*, int);

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

const std::string& nodePath() {
    static const std::string path = [] {
        const char* node = std::getenv("TOLMAK_TEST_GPIO_NODE");
        return std::string(node && *node ? node : "/dev/gpiochip0");
    }();
    return path;
}

const std::string& sysfsDevPath() {
    static const std::string path =
        "/sys/bus/gpio/devices/" + nodePath().substr(nodePath().rfind('/') + 1) + "/dev";
    return path;
}

// What the shim knows of each descriptor: 0 nothing, 1 the chip, 2 a line handle.
enum class FdKind : int { None = 0, Chip = 1, Handle = 2 };
std::atomic<int> gFdKind[kMaxFds * 64];  // indexed by descriptor number

FdKind kindOf(int fd) {
    if (fd < 0 || fd >= static_cast<int>(std::size(gFdKind))) return FdKind::None;
    return static_cast<FdKind>(gFdKind[fd].load());
}

struct Line {
    int holder = -1;  // the handle descriptor that holds it, or -1
    bool otherProgram = false;
    bool output = false, activeLow = false, openDrain = false;
    bool physical = true;  // the level on the pin
    std::string consumer;
};

class Chip {
  public:
    Chip() : board_(clock_) {
        const char* pins = std::getenv("TOLMAK_TEST_GPIO_PINS");
        std::string error;
        const auto map = parseGpioPins(pins && *pins ? pins : kDefaultGpioPins, error);
        if (map)
            map_ = *map;
        else
            refused("bad TOLMAK_TEST_GPIO_PINS: " + error);
        if (const char* report = std::getenv("TOLMAK_TEST_GPIO_REPORT")) report_ = report;
        if (const char* lines = std::getenv("TOLMAK_TEST_GPIO_LINES"); lines && *lines)
            board_.setLineReport(::open(lines, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (const char* after = std::getenv("TOLMAK_TEST_GPIO_TERM_AFTER"))
            termAfterLoads_ = std::atoi(after);
        const char* part = std::getenv("TOLMAK_TEST_GPIO_PART");
        partName_ = part && *part ? part : "PIC16F628A";
        if (partName_ != "none") {
            if (auto made = sim::makeKnownPart(partName_))
                board_.insert(std::move(made));
            else
                refused("unknown part " + partName_);
        }
    }
    std::mutex& lock() { return lock_; }

    int chipIoctl(unsigned long request, void* arg);
    int handleIoctl(int fd, unsigned long request, void* arg);
    void closeHandle(int fd);
    void opened() { ++opens_; }
    // Whether the signal is due now; it is sent once the chip's lock is given back, as a signal
    // arriving during the ioctl would be delivered on its way out of the kernel.
    bool signalDue() {
        if (termAfterLoads_ <= 0 || signalled_.load() || loadsSeen() < termAfterLoads_)
            return false;
        signalled_.store(true);
        return true;
    }
    // After the signal went out, the settings of values are its handler's.
    bool signalled() const { return signalled_.load(); }
    // A setting of values from a signal handler: the lines' levels and the board's data byte,
    // taking no lock and freeing or making nothing, as a signal handler may.
    void valuesFromSignal(int fd, const gpiohandle_data& data) {
        unsigned i = 0;
        for (Line& line : lines_) {
            if (line.holder != fd) continue;
            if (line.output) line.physical = (data.values[i] != 0) != line.activeLow;
            ++i;
        }
        board_.writeDataFromSignal(boardData());
    }

  private:
    int fail(int error, const std::string& why) {
        refused(why);
        errno = error;
        return -1;
    }
    void refused(const std::string& why) {
        if (firstRefusal_.empty()) firstRefusal_ = why;
        ++refusals_;
    }
    int requestLines(gpiohandle_request& request);
    void takeOtherProgramsLine();
    bool pinAt(GpioLine line) const {
        const GpioPin& pin = map_[line];
        return pin.offset >= 0 && static_cast<unsigned>(pin.offset) < kLineCount
                   ? lines_[pin.offset].physical
                   : false;
    }
    // Whether the board's input for a line is on: the pin's level read as the board is wired.
    // A line that no program drives floats, and the board's resistors hold its input off.
    bool boardInput(GpioLine line, bool unwired) const {
        const GpioPin& pin = map_[line];
        if (pin.offset < 0) return unwired;
        if (static_cast<unsigned>(pin.offset) >= kLineCount || !lines_[pin.offset].output)
            return false;
        return pinAt(line) != pin.activeLow;
    }
    // The board's data byte for the lines' present levels.
    std::uint8_t boardData() const {
        std::uint8_t data = 0;
        if (boardInput(GpioLine::Vdd, true)) data |= kVddBit;
        if (boardInput(GpioLine::Vpp, false)) data |= kVppBit;
        if (boardInput(GpioLine::Vpp1, false)) data |= kVpp2Bit;
        // Clock and data out enter the board inverted.
        if (!boardInput(GpioLine::Pgc, false)) data |= kClockBit;
        if (!boardInput(GpioLine::PgdOut, true)) data |= kDataOutBit;
        return data;
    }
    void driveBoard() {
        const std::uint8_t data = boardData();
        pgm_ = boardInput(GpioLine::Pgm, false);
        board_.setPgm(pgm_);
        if (data != data_ || !driven_) board_.writeData(data);
        data_ = data;
        driven_ = true;
        if (board_.trace().size() > kBoardTraceKept) board_.clearTrace();
    }
    // The pin level of the data line as read back: the board's open-collector line.
    bool dataPin() {
        const bool line = (board_.readStatus() & kStatusData) == 0;
        return line != map_[GpioLine::PgdIn].activeLow;
    }
    void writeReport() const;
    int loadsSeen() {
        const sim::SimulatedPic* part = board_.part();
        if (!part) return 0;
        for (; scanned_ < part->trace().size(); ++scanned_)
            loads_ += part->trace()[scanned_].kind == sim::PicEvent::Kind::Load;
        return loads_;
    }

    std::mutex lock_;
    MonotonicClock clock_;
    sim::ProgrammerBoard board_;
    GpioPinMap map_;
    std::array<Line, kLineCount> lines_{};
    std::string report_, partName_, firstRefusal_;
    std::uint8_t data_ = 0;
    bool driven_ = false, pgm_ = false;
    int opens_ = 0, requests_ = 0, releases_ = 0, refusals_ = 0, sets_ = 0, gets_ = 0;
    std::string leftAtRelease_;
    int termAfterLoads_ = 0, loads_ = 0;
    std::size_t scanned_ = 0;
    std::atomic<bool> signalled_{false};
};

// The line another program holds, read at each call so that one process can try both answers.
void Chip::takeOtherProgramsLine() {
    for (Line& line : lines_) {
        if (!line.otherProgram) continue;
        line.otherProgram = false;
        line.consumer.clear();
    }
    const char* busy = std::getenv("TOLMAK_TEST_GPIO_BUSY");
    if (busy == nullptr || *busy == '\0') return;
    Line& held = lines_[static_cast<unsigned>(std::atoi(busy)) % kLineCount];
    if (held.holder >= 0) return;
    held.otherProgram = true;
    held.consumer = kOtherConsumer;
}

int Chip::chipIoctl(unsigned long request, void* arg) {
    takeOtherProgramsLine();
    if (arg == nullptr) return fail(EFAULT, "chip ioctl without a buffer");
    switch (request) {
        case GPIO_GET_CHIPINFO_IOCTL: {
            auto* info = static_cast<gpiochip_info*>(arg);
            std::memset(info, 0, sizeof *info);
            const std::string name = nodePath().substr(nodePath().rfind('/') + 1);
            std::strncpy(info->name, name.c_str(), sizeof info->name - 1);
            std::strncpy(info->label, kChipLabel, sizeof info->label - 1);
            info->lines = kLineCount;
            return 0;
        }
        case GPIO_GET_LINEINFO_IOCTL: {
            auto* info = static_cast<gpioline_info*>(arg);
            if (info->line_offset >= kLineCount) return fail(EINVAL, "line info past the chip");
            const Line& line = lines_[info->line_offset];
            const __u32 offset = info->line_offset;
            std::memset(info, 0, sizeof *info);
            info->line_offset = offset;
            if (line.holder >= 0 || line.otherProgram) info->flags |= GPIOLINE_FLAG_KERNEL;
            if (line.output) info->flags |= GPIOLINE_FLAG_IS_OUT;
            if (line.activeLow) info->flags |= GPIOLINE_FLAG_ACTIVE_LOW;
            if (line.openDrain) info->flags |= GPIOLINE_FLAG_OPEN_DRAIN;
            std::snprintf(info->name, sizeof info->name, "GPIO%u", offset);
            std::strncpy(info->consumer, line.consumer.c_str(), sizeof info->consumer - 1);
            return 0;
        }
        case GPIO_GET_LINEHANDLE_IOCTL:
            return requestLines(*static_cast<gpiohandle_request*>(arg));
        default:
            return fail(ENOTTY, "chip ioctl " + std::to_string(request) + " not known");
    }
}

int Chip::requestLines(gpiohandle_request& request) {
    const __u32 flags = request.flags;
    const bool input = flags & GPIOHANDLE_REQUEST_INPUT, output = flags & GPIOHANDLE_REQUEST_OUTPUT;
    if (request.lines == 0 || request.lines > GPIOHANDLES_MAX)
        return fail(EINVAL, "a request of no lines or too many");
    if (input == output) return fail(EINVAL, "a request neither input nor output, or both");
    if ((flags & GPIOHANDLE_REQUEST_OPEN_DRAIN) && !output)
        return fail(EINVAL, "open drain on an input");
    for (__u32 i = 0; i < request.lines; ++i) {
        const __u32 offset = request.lineoffsets[i];
        if (offset >= kLineCount) return fail(EINVAL, "line " + std::to_string(offset));
        if (lines_[offset].holder >= 0 || lines_[offset].otherProgram) {
            // Busy lines are refused as the kernel refuses them, and not counted as a fault.
            errno = EBUSY;
            return -1;
        }
    }
    const int fd = next<OpenFn>("open")("/dev/null", O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 || fd >= static_cast<int>(std::size(gFdKind))) return fail(EMFILE, "no fd");
    for (__u32 i = 0; i < request.lines; ++i) {
        Line& line = lines_[request.lineoffsets[i]];
        line.holder = fd;
        line.output = output;
        line.activeLow = flags & GPIOHANDLE_REQUEST_ACTIVE_LOW;
        line.openDrain = flags & GPIOHANDLE_REQUEST_OPEN_DRAIN;
        line.consumer = request.consumer_label;
        if (output) line.physical = (request.default_values[i] != 0) != line.activeLow;
    }
    gFdKind[fd].store(static_cast<int>(FdKind::Handle));
    request.fd = fd;
    ++requests_;
    driveBoard();
    return 0;
}

int Chip::handleIoctl(int fd, unsigned long request, void* arg) {
    if (arg == nullptr) return fail(EFAULT, "handle ioctl without a buffer");
    auto* data = static_cast<gpiohandle_data*>(arg);
    // The handle's lines in the order they were requested: by offset here, as every request of
    // the program holds one line.
    std::array<unsigned, GPIOHANDLES_MAX> held{};
    unsigned count = 0;
    for (unsigned offset = 0; offset < kLineCount; ++offset)
        if (lines_[offset].holder == fd) held[count++] = offset;
    std::uint64_t end = clock_.nowNanoseconds() + kBusCycleNs;
    int result = 0;
    switch (request) {
        case GPIOHANDLE_SET_LINE_VALUES_IOCTL:
            for (unsigned i = 0; i < count; ++i) {
                Line& line = lines_[held[i]];
                if (!line.output) {
                    result = fail(EPERM, "set on an input line");
                    break;
                }
                line.physical = (data->values[i] != 0) != line.activeLow;
            }
            ++sets_;
            if (result == 0) driveBoard();
            break;
        case GPIOHANDLE_GET_LINE_VALUES_IOCTL: {
            std::memset(data, 0, sizeof *data);
            for (unsigned i = 0; i < count; ++i) {
                const Line& line = lines_[held[i]];
                bool pin = line.physical;
                const bool isDataIn = static_cast<int>(held[i]) == map_[GpioLine::PgdIn].offset;
                // An open-drain output let go, or an input, reads what is on the line.
                if (isDataIn && (!line.output || (line.openDrain && line.physical)))
                    pin = dataPin();
                else if (isDataIn && line.output && !line.openDrain)
                    refused("the data line read back on a line driven push-pull");
                data->values[i] = pin != line.activeLow ? 1 : 0;
            }
            ++gets_;
            break;
        }
        default:
            result = fail(ENOTTY, "handle ioctl " + std::to_string(request) + " not known");
    }
    while (clock_.nowNanoseconds() < end) {
    }
    return result;
}

void Chip::closeHandle(int fd) {
    std::string left;
    for (unsigned offset = 0; offset < kLineCount; ++offset) {
        Line& line = lines_[offset];
        if (line.holder != fd) continue;
        left +=
            (left.empty() ? "" : " ") + std::to_string(offset) + "=" + (line.physical ? "1" : "0");
        const bool physical = line.physical;
        line = Line{};
        // A released output keeps driving its last level until another owner sets it.
        line.physical = physical;
        ++releases_;
    }
    gFdKind[fd].store(0);
    leftAtRelease_ += (leftAtRelease_.empty() ? "" : " ") + left;
    writeReport();
}

void Chip::writeReport() const {
    if (report_.empty()) return;
    FILE* out = std::fopen(report_.c_str(), "w");
    if (!out) return;
    std::fprintf(out, "opens=%d requests=%d releases=%d sets=%d gets=%d\n", opens_, requests_,
                 releases_, sets_, gets_);
    std::fprintf(out, "refusals=%d first_refusal=%s\n", refusals_, firstRefusal_.c_str());
    std::fprintf(out, "released=%s signalled=%d\n", leftAtRelease_.c_str(),
                 signalled_.load() ? 1 : 0);
    const sim::BoardLines l = board_.lines();
    std::fprintf(out, "board vdd=%d vpp=%d vpp2=%d clk=%d data=%d pgm=%d\n", l.vdd, l.vpp, l.vpp2,
                 l.clk, l.dataOut, pgm_);
    shim::writePartReport(out, board_.part());
    std::fclose(out);
}

Chip& chip() {
    // Built at first use: another library may open files before this one's constructors ran.
    static Chip* c = new Chip;
    return *c;
}

// Set while this thread is inside the chip.
__attribute__((tls_model("initial-exec"))) thread_local bool gInside = false;

struct Inside {
    Inside() { gInside = true; }
    ~Inside() { gInside = false; }
};

// The sysfs attribute with the node's device number, as the kernel shows it.
int openSysfsDev() {
    const int fd = memfd_create("gpio-dev", MFD_CLOEXEC);
    if (fd < 0) return fd;
    const std::string text = std::to_string(kChipMajor) + ":" + std::to_string(kChipMinor) + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        next<CloseFn>("close")(fd);
        return -1;
    }
    return fd;
}

int openPath(const char* path, int flags, mode_t mode, OpenFn real) {
    if (path != nullptr && sysfsDevPath() == path) return openSysfsDev();
    if (path == nullptr || nodePath() != path) return real(path, flags, mode);
    const int fd = real("/dev/null", O_RDWR | (flags & O_CLOEXEC), 0);
    if (fd < 0 || fd >= static_cast<int>(std::size(gFdKind))) return fd;
    std::lock_guard<std::mutex> guard(chip().lock());
    chip().opened();
    gFdKind[fd].store(static_cast<int>(FdKind::Chip));
    return fd;
}

mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

void fillNodeStat(struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(kChipMajor, kChipMinor);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openPath(path, flags, mode, real);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openPath(path, flags, mode, real);
}

__attribute__((visibility("default"))) int close(int fd) {
    static const CloseFn real = next<CloseFn>("close");
    const FdKind kind = kindOf(fd);
    if (kind == FdKind::Handle) {
        std::lock_guard<std::mutex> guard(chip().lock());
        chip().closeHandle(fd);
    } else if (kind == FdKind::Chip) {
        gFdKind[fd].store(0);
    }
    return real(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    static const IoctlFn real = next<IoctlFn>("ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const FdKind kind = kindOf(fd);
    if (kind == FdKind::None) return real(fd, request, arg);
    // A signal handler on this thread that interrupted the chip, or the handler of the signal the
    // shim sent: it sets the lines inactive, and may take no lock.
    if (gInside || chip().signalled()) {
        if (request == GPIOHANDLE_SET_LINE_VALUES_IOCTL && kind == FdKind::Handle && arg)
            chip().valuesFromSignal(fd, *static_cast<const gpiohandle_data*>(arg));
        return 0;
    }
    int result = 0;
    bool signal = false;
    {
        Inside inside;
        std::lock_guard<std::mutex> guard(chip().lock());
        result = kind == FdKind::Chip ? chip().chipIoctl(request, arg)
                                      : chip().handleIoctl(fd, request, arg);
        signal = request == GPIOHANDLE_SET_LINE_VALUES_IOCTL && chip().signalDue();
    }
    if (signal) std::raise(SIGTERM);
    return result;
}

__attribute__((visibility("default"))) int lstat(const char* path, struct stat* st) {
    static const StatFn real = next<StatFn>("lstat");
    if (nodePath() == path) {
        fillNodeStat(st);
        return 0;
    }
    return real(path, st);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* st) {
    static const StatFn real = next<StatFn>("stat");
    if (nodePath() == path) {
        fillNodeStat(st);
        return 0;
    }
    return real(path, st);
}

__attribute__((visibility("default"))) char* realpath(const char* path, char* resolved) {
    static const RealpathFn real = next<RealpathFn>("realpath");
    if (path == nullptr || nodePath() != path) return real(path, resolved);
    if (resolved == nullptr) return strdup(path);
    std::strncpy(resolved, path, PATH_MAX - 1);
    resolved[PATH_MAX - 1] = '\0';
    return resolved;
}

__attribute__((visibility("default"))) int access(const char* path, int mode) {
    static const AccessFn real = next<AccessFn>("access");
    if (nodePath() == path || sysfsDevPath() == path) return 0;
    return real(path, mode);
}

}  // extern "C"

// A parallel port for machines that have none, for tests only: preloaded into a program
// (LD_PRELOAD), it answers open, close and the ppdev ioctls on one device node the way the Linux
// parport driver and a PC port would, and wires the port's pins to the simulated programmer
// board with a simulated part in its socket. The program under test runs its real ppdev backend
// against it. Everything else goes on to the C library.
//
// The environment sets it up:
//   TOLMAK_TEST_PPDEV_NODE    the node it answers (default /dev/parport0)
//   TOLMAK_TEST_PPDEV_PART    the part in the socket (default PIC16F84A; "none" for an empty one)
//   TOLMAK_TEST_PPDEV_CLAIM   how PPCLAIM fails: EBUSY, ENXIO (another program holds the port),
//                             NOPORT (ENXIO and no port behind the node); unset: it succeeds
//   TOLMAK_TEST_PPDEV_REPORT  a file rewritten at each close: what the program did to the port
//                             and what the part received (key=value lines)
//   TOLMAK_TEST_PPDEV_LINES   a file that the data writes of a signal handler report the line
//                             levels to ("data=03 vdd=0 ..."), as the simulated board does
//   TOLMAK_TEST_PPDEV_TERM_AFTER  N: SIGTERM reaches the program once the part has taken N loads
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"
#include "tests/shim_support/part_report.h"

namespace {

using namespace tolmak;

// The control lines whose pins a PC port drives inverted; the status input it reads inverted.
constexpr std::uint8_t kInvertedControl =
    PARPORT_CONTROL_STROBE | PARPORT_CONTROL_AUTOFD | PARPORT_CONTROL_SELECT;
constexpr std::uint8_t kControlLines = kInvertedControl | PARPORT_CONTROL_INIT;
constexpr std::uint8_t kInvertedStatus = PARPORT_STATUS_BUSY;
// Control bit 5 turns the data lines round on a bidirectional port (the driver honours it).
constexpr std::uint8_t kControlReverse = 0x20;
// Released outputs float high at the programmer's inputs.
constexpr std::uint8_t kFloatingData = 0xFF;
// The control register as the driver leaves a freshly claimed port: INIT high, SELECT set.
constexpr std::uint8_t kClaimedControl = 0x0C;
// A register access on a real port is a bus cycle of about a microsecond (the figure the virtual
// clock counts per access); the program's timing leans on it, e.g. for the data hold after the
// clock falls, so an access through the shim lasts as long.
constexpr std::uint64_t kBusCycleNs = VirtualClock::kDefaultPortAccessNs;
constexpr int kMaxOpens = 8;
constexpr std::size_t kBoardTraceKept = 4096;

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// One open of the node, as the driver keeps it per file.
struct OpenFile {
    int fd = -1;
    bool exclusive = false;   // PPEXCL given
    bool registered = false;  // the first PPCLAIM registered it with the port
    bool claimed = false;
};

// The descriptors of the node's opens, plus one (0: free), kept apart from the port so that every
// close and ioctl of the program can ask without the lock and without building the port; zero
// before any constructor runs.
std::atomic<int> gNodeFds[kMaxOpens];

bool isNodeFd(int fd) {
    for (const auto& known : gNodeFds)
        if (fd >= 0 && known.load() == fd + 1) return true;
    return false;
}

const std::string& nodePath() {
    static const std::string path = [] {
        const char* node = std::getenv("TOLMAK_TEST_PPDEV_NODE");
        return std::string(node && *node ? node : "/dev/parport0");
    }();
    return path;
}

// Holds the caller until a bus cycle has passed since it began.
class BusCycle {
  public:
    explicit BusCycle(Clock& clock) : clock_(clock), end_(clock.nowNanoseconds() + kBusCycleNs) {}
    ~BusCycle() {
        while (clock_.nowNanoseconds() < end_) {
        }
    }
    BusCycle(const BusCycle&) = delete;
    BusCycle& operator=(const BusCycle&) = delete;

  private:
    Clock& clock_;
    std::uint64_t end_;
};

class Port {
  public:
    Port() : board_(clock_) {
        if (const char* report = std::getenv("TOLMAK_TEST_PPDEV_REPORT")) report_ = report;
        if (const char* lines = std::getenv("TOLMAK_TEST_PPDEV_LINES"); lines && *lines) {
            board_.setLineReport(
                next<OpenFn>("open")(lines, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        }
        if (const char* after = std::getenv("TOLMAK_TEST_PPDEV_TERM_AFTER"))
            termAfterLoads_ = std::atoi(after);
        const char* part = std::getenv("TOLMAK_TEST_PPDEV_PART");
        partName_ = part && *part ? part : "PIC16F84A";
        if (partName_ != "none") {
            if (auto made = sim::makeKnownPart(partName_))
                board_.insert(std::move(made));
            else
                refused("unknown part " + partName_);
        }
    }

    std::mutex& lock() { return lock_; }

    int open(int fd) {
        for (int i = 0; i < kMaxOpens; ++i) {
            if (files_[i].fd >= 0) continue;
            files_[i] = OpenFile{fd};
            gNodeFds[i].store(fd + 1);
            ++opens_;
            return fd;
        }
        errno = EMFILE;
        return -1;
    }
    OpenFile* file(int fd) {
        for (OpenFile& f : files_)
            if (f.fd == fd && fd >= 0) return &f;
        return nullptr;
    }
    // Closing the file releases a claim still held, as the driver does.
    void close(OpenFile& f) {
        if (f.claimed) ++closedClaimed_;
        for (auto& known : gNodeFds)
            if (known.load() == f.fd + 1) known.store(0);
        f = OpenFile{};
        writeReport();
    }

    int ioctl(OpenFile& f, unsigned long request, void* arg);
    // A data write that interrupted the port's own work on this thread (a signal handler idling
    // the lines): the levels change, the part is not told.
    void dataFromSignal(std::uint8_t value) {
        if (!reversed_) board_.writeDataFromSignal(value);
    }
    // Whether the signal is due now; it is sent once the port's lock is given back, as a signal
    // arriving during the ioctl would be delivered on its way out of the driver.
    bool signalDue() {
        if (termAfterLoads_ <= 0 || signalled_.load() || loadsSeen() < termAfterLoads_)
            return false;
        signalled_.store(true);
        return true;
    }
    // After the signal went out, the data writes are its handler's.
    bool signalled() const { return signalled_.load(); }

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
    int claim(OpenFile& f);
    void writeData(std::uint8_t value) {
        data_ = value;
        if (!reversed_) board_.writeData(value);
        if (board_.trace().size() > kBoardTraceKept) board_.clearTrace();
    }
    void writeControl(std::uint8_t value) {
        control_ = value & kControlLines;
        board_.writeControl(control_);
        setReversed((value & kControlReverse) != 0);
    }
    void setReversed(bool reversed) {
        if (reversed == reversed_) return;
        reversed_ = reversed;
        board_.writeData(reversed_ ? kFloatingData : data_);
    }
    void writeReport() const;
    int loadsSeen() {
        const sim::SimulatedPic* part = board_.part();
        if (!part) return 0;
        for (; scanned_ < part->trace().size(); ++scanned_)
            loads_ += part->trace()[scanned_].kind == sim::PicEvent::Kind::Load;
        return loads_;
    }

    std::string claimMode_;
    std::string report_;
    std::string partName_;
    std::mutex lock_;
    MonotonicClock clock_;
    sim::ProgrammerBoard board_;
    OpenFile files_[kMaxOpens];
    std::uint8_t data_ = 0;
    std::uint8_t control_ = kClaimedControl;
    std::uint8_t statusPins_ = 0;
    bool reversed_ = false;
    int mode_ = IEEE1284_MODE_COMPAT;
    int opens_ = 0, claims_ = 0, exclusiveClaims_ = 0, releases_ = 0, closedClaimed_ = 0;
    int refusals_ = 0;
    int termAfterLoads_ = 0, loads_ = 0;
    std::size_t scanned_ = 0;
    std::atomic<bool> signalled_{false};
    std::string firstRefusal_;
};

int Port::claim(OpenFile& f) {
    if (f.claimed) return fail(EINVAL, "PPCLAIM: already claimed");
    if (!f.registered) {
        // Read at each claim, so that one process can try every answer.
        const char* mode = std::getenv("TOLMAK_TEST_PPDEV_CLAIM");
        claimMode_ = mode ? mode : "";
        if (claimMode_ == "EBUSY") return fail(EBUSY, "PPCLAIM: EBUSY as asked");
        if (claimMode_ == "ENXIO" || claimMode_ == "NOPORT")
            return fail(ENXIO, "PPCLAIM: ENXIO as asked");
        // An exclusive device cannot share the port, nor join one that has another device.
        for (const OpenFile& other : files_) {
            if (&other == &f || other.fd < 0 || !other.registered) continue;
            if (other.exclusive || f.exclusive) return fail(ENXIO, "PPCLAIM: port taken");
        }
        f.registered = true;
    }
    for (const OpenFile& other : files_) {
        // The driver would sleep until the other device lets go; a test would hang.
        if (&other != &f && other.claimed) return fail(EBUSY, "PPCLAIM: claimed by another");
    }
    f.claimed = true;
    ++claims_;
    if (f.exclusive) ++exclusiveClaims_;
    return 0;
}

int Port::ioctl(OpenFile& f, unsigned long request, void* arg) {
    auto* byte = static_cast<unsigned char*>(arg);
    // What the driver answers without a claim.
    switch (request) {
        case PPEXCL:
            // Exclusive access is decided when the first claim registers the device.
            if (f.registered) {
                if (f.exclusive) return 0;
                return fail(EINVAL, "PPEXCL after PPCLAIM");
            }
            f.exclusive = true;
            return 0;
        case PPCLAIM:
            return claim(f);
        case PPGETMODES:
            if (const char* mode = std::getenv("TOLMAK_TEST_PPDEV_CLAIM");
                mode && std::string(mode) == "NOPORT")
                return fail(ENODEV, "PPGETMODES: no port");
            if (!arg) return fail(EFAULT, "PPGETMODES: no buffer");
            *static_cast<unsigned int*>(arg) = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
            return 0;
        case PPSETMODE:
            if (!arg) return fail(EFAULT, "PPSETMODE: no buffer");
            mode_ = *static_cast<int*>(arg);
            return 0;
        case PPGETMODE:
            if (!arg) return fail(EFAULT, "PPGETMODE: no buffer");
            *static_cast<int*>(arg) = mode_;
            return 0;
        default:
            break;
    }
    if (!f.claimed) return fail(EINVAL, "ioctl " + std::to_string(request) + " before PPCLAIM");
    BusCycle cycle(clock_);
    switch (request) {
        case PPRELEASE:
            f.claimed = false;
            ++releases_;
            return 0;
        case PPYIELD:
            return 0;
        case PPWDATA:
            if (!byte) return fail(EFAULT, "PPWDATA: no buffer");
            writeData(*byte);
            return 0;
        case PPRDATA:
            if (!byte) return fail(EFAULT, "PPRDATA: no buffer");
            *byte = reversed_ ? kFloatingData : data_;
            return 0;
        case PPWCONTROL:
            if (!byte) return fail(EFAULT, "PPWCONTROL: no buffer");
            writeControl(*byte);
            return 0;
        case PPRCONTROL:
            // The driver's copy of the register: the four control lines, as written.
            if (!byte) return fail(EFAULT, "PPRCONTROL: no buffer");
            *byte = control_;
            return 0;
        case PPFCONTROL: {
            if (!arg) return fail(EFAULT, "PPFCONTROL: no buffer");
            const auto* frob = static_cast<const ppdev_frob_struct*>(arg);
            writeControl(static_cast<std::uint8_t>((control_ & ~frob->mask) ^ frob->val) &
                         kControlLines);
            return 0;
        }
        case PPDATADIR:
            if (!arg) return fail(EFAULT, "PPDATADIR: no buffer");
            setReversed(*static_cast<int*>(arg) != 0);
            return 0;
        case PPRSTATUS: {
            if (!byte) return fail(EFAULT, "PPRSTATUS: no buffer");
            // The board answers with the status register as a PC port reads it, BUSY inverted.
            const std::uint8_t status = board_.readStatus();
            statusPins_ = status ^ kInvertedStatus;
            *byte = status;
            return 0;
        }
        default:
            return fail(ENOTTY, "ioctl " + std::to_string(request) + " not known");
    }
}

void Port::writeReport() const {
    if (report_.empty()) return;
    FILE* out = std::fopen(report_.c_str(), "w");
    if (!out) return;
    std::fprintf(out, "opens=%d claims=%d exclusive_claims=%d releases=%d closed_claimed=%d\n",
                 opens_, claims_, exclusiveClaims_, releases_, closedClaimed_);
    std::fprintf(out, "refusals=%d first_refusal=%s\n", refusals_, firstRefusal_.c_str());
    std::fprintf(out, "data=%02X control=%02X control_pins=%X status_pins=%02X\n", data_, control_,
                 (control_ ^ kInvertedControl) & kControlLines, statusPins_);
    shim::writePartReport(out, board_.part());
    std::fclose(out);
}

Port& port() {
    // Built at first use: another library may open files before this one's constructors ran.
    static Port* p = new Port;
    return *p;
}

// Set while this thread is inside the port, so that a signal handler's write reaching it again
// does not wait for a lock its own thread holds.
__attribute__((tls_model("initial-exec"))) thread_local bool gInside = false;

struct Inside {
    Inside() { gInside = true; }
    ~Inside() { gInside = false; }
};

int openNode(const char* path, int flags, mode_t mode, OpenFn real) {
    if (path == nullptr || nodePath() != path) return real(path, flags, mode);
    // A real descriptor, so that the number is the program's own and close has something to
    // close; the port lives in the answers to its ioctls.
    const int fd = real("/dev/null", O_RDWR | (flags & O_CLOEXEC), 0);
    if (fd < 0) return fd;
    Inside inside;
    std::lock_guard<std::mutex> guard(port().lock());
    const int mine = port().open(fd);
    if (mine < 0) next<CloseFn>("close")(fd);
    return mine;
}

mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openNode(path, flags, mode, real);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openNode(path, flags, mode, real);
}

__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    static const OpenFn real = next<OpenFn>("open");
    return openNode(path, flags, 0, real);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    static const OpenFn real = next<OpenFn>("open64");
    return openNode(path, flags, 0, real);
}

__attribute__((visibility("default"))) int close(int fd) {
    static const CloseFn real = next<CloseFn>("close");
    if (!gInside && isNodeFd(fd)) {
        Inside inside;
        std::lock_guard<std::mutex> guard(port().lock());
        if (OpenFile* f = port().file(fd)) port().close(*f);
    }
    return real(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    static const IoctlFn real = next<IoctlFn>("ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (!isNodeFd(fd)) return real(fd, request, arg);
    // A signal handler on this thread that interrupted the port, or the handler of the signal
    // the shim sent: it idles the lines.
    if (gInside || port().signalled()) {
        if (request == PPWDATA && arg) port().dataFromSignal(*static_cast<unsigned char*>(arg));
        return 0;
    }
    int result = 0;
    bool signal = false;
    {
        Inside inside;
        std::lock_guard<std::mutex> guard(port().lock());
        OpenFile* f = port().file(fd);
        result = f ? port().ioctl(*f, request, arg) : real(fd, request, arg);
        signal = request == PPWDATA && port().signalDue();
    }
    if (signal) std::raise(SIGTERM);
    return result;
}

}  // extern "C"

#include "link/line_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "catalogue/device_descriptor.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"

namespace tolmak {

namespace {

// One identifier character per variable, in the order of the signals and then the two strings.
constexpr char kIds[] = {'!', '"', '#', '$', '%', '&', '\'', '('};
constexpr const char* kNames[] = {"Vdd",     "Vpp",    "Vpp1",    "Clock",
                                  "OutData", "DataIn", "command", "word"};
constexpr int kCommandVariable = 6;
constexpr int kWordVariable = 7;

constexpr std::size_t kBufferBytes = 256 * 1024;
// More than the longest record: a time stamp, every line and both strings.
constexpr std::size_t kRecordReserve = 256;
constexpr int kCommandClocks = 6;
constexpr int kWordClocks = 16;
constexpr int kParityWordClocks = 18;
constexpr unsigned kWordMask = 0x3FFF;

constexpr std::uint64_t kSignalRecordDelayNs = 1000;
constexpr char kSignalEnd[] = "\n$comment the program ended by a signal $end\n";

std::string cutComment(std::uint64_t limit) {
    return "$comment trace cut: it reached its limit of " + std::to_string(limit) +
           " bytes (TOLMAK_TRACE_LIMIT) $end\n";
}

// The trace a signal handler writes out; the newest one.
std::atomic<LineTrace*> gSignalTrace{nullptr};
// The first failed write of any trace.
std::atomic<int> gTraceWriteError{0};

void flushTraceFromSignal() {
    if (LineTrace* trace = gSignalTrace.load()) trace->flushFromSignal();
}

// The level of an output line in a data byte: its bit is the highest of the "on" value (active
// high), else of the "off" value (active low), as the hardware setup dialog reads them.
int outputLevel(std::uint8_t value, int on, int off) {
    const unsigned onBits = static_cast<unsigned>(on) & 0xFFu;
    const unsigned offBits = static_cast<unsigned>(off) & 0xFFu;
    if (onBits != 0) return (value >> (std::bit_width(onBits) - 1)) & 1;
    if (offBits != 0) return ((value >> (std::bit_width(offBits) - 1)) & 1) ^ 1;
    return -1;
}

bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool carriesLoad(int command, const TraceFraming& framing) {
    if (framing.twelveBit) return command == kCmdLoadProgramData;
    return command == kCmdLoadConfiguration || command == kCmdLoadProgramData ||
           command == kCmdLoadDataMemory;
}

bool carriesRead(int command, const TraceFraming& framing) {
    if (framing.twelveBit) return command == kCmdReadProgramData;
    return command == kCmdReadProgramData || command == kCmdReadDataMemory;
}

constexpr const char* kNotRegular = "not a regular file (a FIFO, a device or a folder)";

// Opens (creating or truncating) a trace file; -1 with the system's reason. A trace is a record
// of a run that a crash must not take away: it is written in place as it grows, not into a
// temporary file renamed at the end. Only a regular file is taken: a FIFO would hold the program
// until something reads it, and a device takes the trace nowhere a user can read it back. The
// file is opened without blocking so that a FIFO put in its place meanwhile cannot hold it
// either.
int openTraceFile(const std::string& path, std::string& reason) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        reason = kNotRegular;
        return -1;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        reason = kNotRegular;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::optional<std::uint64_t> parseTraceLimit(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next == text.data()) return std::nullopt;
    int shift = 0;
    if (next != end) {
        if (next + 1 != end) return std::nullopt;
        switch (*next) {
            case 'k':
            case 'K':
                shift = 10;
                break;
            case 'M':
                shift = 20;
                break;
            case 'G':
                shift = 30;
                break;
            default:
                return std::nullopt;
        }
    }
    if (shift != 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

std::string traceCommandName(int command) {
    const char* name = "Unknown";
    switch (command) {
        case kCmdLoadConfiguration:
            name = "LoadConfiguration";
            break;
        case kCmdClearProtection1:
            name = "ClearProtection1";
            break;
        case kCmdLoadProgramData:
            name = "LoadProgramData";
            break;
        case kCmdLoadDataMemory:
            name = "LoadDataMemory";
            break;
        case kCmdReadProgramData:
            name = "ReadProgramData";
            break;
        case kCmdReadDataMemory:
            name = "ReadDataMemory";
            break;
        case kCmdIncrementAddress:
            name = "IncrementAddress";
            break;
        case kCmdClearProtection2:
            name = "ClearProtection2";
            break;
        case kCmdBeginProgramming:
            name = "BeginProgramming";
            break;
        case kCmdBulkEraseProgram:
            name = "BulkEraseProgram";
            break;
        case kCmdBulkEraseData:
            name = "BulkEraseData";
            break;
        case kCmdEndProgramming:
            name = "EndProgramming";
            break;
        case kCmdBeginProgrammingOnly:
            name = "BeginProgrammingOnly";
            break;
        case kCmdEndProgrammingFlash675:
        case kCmdEndProgrammingFlash88:
            name = "EndProgramming";
            break;
        case kCmdRowErase:
            name = "RowErase";
            break;
        case kCmdChipErase:
            name = "ChipErase";
            break;
        default:
            break;
    }
    return std::to_string(command) + ":" + name;
}

LineTrace::LineTrace(int fd, std::uint64_t limitBytes, bool strings)
    : fd_(fd),
      limit_(limitBytes == 0 ? 0 : std::max(limitBytes, kLeastTraceLimitBytes)),
      strings_(strings),
      cutBytes_(cutComment(limit_).size()),
      buffer_(kBufferBytes) {
    for (int& level : levels_) level = kUnknown;
    put("$comment TOLMAK trace of the programmer lines, decoded through the wiring; time in ns "
        "from the first access $end\n"
        "$timescale 1 ns $end\n$scope module programmer $end\n");
    for (int v = 0; v < (strings_ ? 8 : kSignals); ++v) {
        put(std::string(v < kSignals ? "$var wire 1 " : "$var string 1 ") + kIds[v] + " " +
            kNames[v] + " $end\n");
    }
    put("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (int s = 0; s < kSignals; ++s) put(std::string("x") + kIds[s] + "\n");
    if (strings_) {
        put(std::string("s- ") + kIds[kCommandVariable] + "\ns- " + kIds[kWordVariable] + "\n");
    }
    put("$end\n");
    stampWritten_ = true;
    committed_.store(length_);
    registerSignalSafeExitHook(kExitRankTraceFlush, flushTraceFromSignal);
    gSignalTrace.store(this);
}

LineTrace::~LineTrace() {
    LineTrace* self = this;
    gSignalTrace.compare_exchange_strong(self, nullptr);
    if (!finished_) finish(lastNs_ + startNs_);
    ::close(fd_);
}

std::unique_ptr<LineTrace> LineTrace::open(const std::string& path, std::uint64_t limitBytes,
                                           std::string& error, bool strings) {
    std::string reason;
    const int fd = openTraceFile(path, reason);
    if (fd < 0) {
        error = "cannot write " + path + ": " + reason;
        return nullptr;
    }
    return std::make_unique<LineTrace>(fd, limitBytes, strings);
}

bool LineTrace::writeOut(const char* data, std::size_t n) {
    if (writeError_ != 0) return false;
    if (writeAll(fd_, data, n)) return true;
    // Nothing more goes out: the trace ends where the file does.
    writeError_ = errno;
    int none = 0;
    gTraceWriteError.compare_exchange_strong(none, writeError_);
    cut_ = true;
    return false;
}

void LineTrace::put(const char* data, std::size_t n) {
    if (length_ + n > buffer_.size()) flush();
    if (n > buffer_.size()) {
        writeOut(data, n);
        flushed_ += n;
        return;
    }
    std::memcpy(buffer_.data() + length_, data, n);
    length_ += n;
}

void LineTrace::flush() {
    // The signal path writes nothing while the buffer is on its way out.
    committed_.store(0);
    if (length_ > 0) writeOut(buffer_.data(), length_);
    flushed_ += length_;
    length_ = 0;
}

void LineTrace::writeCut() {
    put(cutComment(limit_));
    committed_.store(length_);
    cut_ = true;
    flush();
}

bool LineTrace::beginRecord(std::uint64_t ns) {
    if (cut_ || finished_) return false;
    if (limit_ != 0 && bytesWritten() + kRecordReserve + cutBytes_ > limit_) {
        writeCut();
        return false;
    }
    if (length_ + kRecordReserve > buffer_.size()) flush();
    // The start is taken at the first record, on the clock that times the records: the trace
    // may be opened before a simulated port switches in its virtual clock.
    if (!started_) {
        started_ = true;
        startNs_ = ns;
    }
    const std::uint64_t t = ns > startNs_ ? ns - startNs_ : 0;
    if (t > lastNs_) {
        lastNs_ = t;
        stampWritten_ = false;
    }
    recordOpen_ = true;
    return true;
}

void LineTrace::endRecord() {
    recordOpen_ = false;
    committed_.store(length_);
}

void LineTrace::change(int signal, int level) {
    if (levels_[signal] == level) return;
    levels_[signal] = level;
    // Straight into the buffer: beginRecord left room for the whole record.
    char* at = buffer_.data() + length_;
    if (!stampWritten_) {
        *at++ = '#';
        at = std::to_chars(at, at + 24, lastNs_).ptr;
        *at++ = '\n';
        stampWritten_ = true;
    }
    *at++ = level < 0 ? 'x' : static_cast<char>('0' + level);
    *at++ = kIds[signal];
    *at++ = '\n';
    length_ = static_cast<std::size_t>(at - buffer_.data());
}

void LineTrace::text(int variable, const std::string& value) {
    if (!strings_) return;
    if (!stampWritten_) {
        put("#" + std::to_string(lastNs_) + "\n");
        stampWritten_ = true;
    }
    put("s" + value + " " + kIds[variable] + "\n");
}

void LineTrace::decodeClock(int previousClock, const TraceFraming& framing) {
    if (!programming_ || previousClock != 1 || levels_[kClock] != 0) return;
    const int out = levels_[kOut] == 1 ? 1 : 0;
    const int wordClocks = frameOf_.parity ? kParityWordClocks : kWordClocks;
    const int firstData = frameOf_.parity ? 3 : 1;
    switch (phase_) {
        case Phase::Command:
            shift_ |= static_cast<unsigned>(out) << falls_;
            if (++falls_ < kCommandClocks) return;
            command_ = static_cast<int>(shift_);
            text(kCommandVariable, traceCommandName(command_));
            falls_ = 0;
            shift_ = 0;
            frameOf_ = framing;
            if (carriesLoad(command_, framing)) phase_ = Phase::Load;
            if (carriesRead(command_, framing)) phase_ = Phase::Read;
            return;
        case Phase::Load:
            shift_ |= static_cast<unsigned>(out) << falls_;
            [[fallthrough]];
        case Phase::Read: {
            if (++falls_ < wordClocks) return;
            const unsigned word =
                phase_ == Phase::Load ? (shift_ >> firstData) & kWordMask : shift_;
            char hex[8];
            const auto end = std::to_chars(hex, hex + sizeof hex, word | 0x10000u, 16).ptr;
            std::string digits(hex + 1, end);
            for (char& c : digits)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            text(kWordVariable, digits);
            phase_ = Phase::Command;
            falls_ = 0;
            shift_ = 0;
            return;
        }
    }
}

void LineTrace::dataWritten(std::uint64_t ns, std::uint8_t value, const HardwareProfile& wiring,
                            const TraceFraming& framing) {
    if (!beginRecord(ns)) return;
    wiring_ = &wiring;
    const int previousClock = levels_[kClock];
    change(kVdd, outputLevel(value, wiring.VddOn, wiring.VddOff));
    change(kVpp, outputLevel(value, wiring.VppOn, wiring.VppOff));
    change(kVpp2, outputLevel(value, wiring.VppOn2, wiring.VppOff2));
    change(kClock, outputLevel(value, wiring.ClkHi, wiring.ClkLo));
    change(kOut, outputLevel(value, wiring.OutHi, wiring.OutLo));
    const bool programming = levels_[kVdd] == 1 && (levels_[kVpp] == 1 || levels_[kVpp2] == 1);
    if (programming != programming_) {
        // A frame cut short by leaving programming mode is gone, as the device forgets it.
        programming_ = programming;
        phase_ = Phase::Command;
        falls_ = 0;
        shift_ = 0;
        frameOf_ = framing;
    }
    decodeClock(previousClock, framing);
    endRecord();
}

void LineTrace::statusRead(std::uint64_t ns, std::uint8_t value, const HardwareProfile& wiring) {
    if (!beginRecord(ns)) return;
    const unsigned mask = static_cast<unsigned>(wiring.DataIn) & 0xFFu;
    const int level = mask == 0 ? kUnknown : (((value & mask) != 0) ? 1 : 0) ^ (wiring.Dneg == 1);
    change(kDataIn, level);
    // The program samples a read bit after the clock has fallen: the bit of the clock just gone.
    const int firstData = frameOf_.parity ? 3 : 1;
    const int clock = falls_ - 1;
    if (programming_ && phase_ == Phase::Read && clock >= firstData && clock < firstData + 14) {
        const unsigned bit = 1u << (clock - firstData);
        shift_ = level == 1 ? (shift_ | bit) : (shift_ & ~bit);
    }
    endRecord();
}

void LineTrace::finish(std::uint64_t ns) {
    if (finished_) return;
    if (!cut_) {
        const std::uint64_t t = started_ && ns > startNs_ ? ns - startNs_ : 0;
        if (t > lastNs_) lastNs_ = t;
        put("#" + std::to_string(lastNs_) + "\n");
    }
    finished_ = true;
    flush();
}

void LineTrace::dataWrittenFromSignal(std::uint8_t value) {
    signalByte_.store(value);
}

void LineTrace::flushFromSignal() {
    if (writeError_ != 0) return;
    const std::size_t n = committed_.load();
    if (n > 0) static_cast<void>(::write(fd_, buffer_.data(), n));
    committed_.store(0);
    // The byte the signal path wrote (the lines idle), a microsecond after the last record, so
    // that the dump ends with the lines as they were left. Every output line is written, as the
    // record the signal broke into may have changed the levels already.
    const int value = signalByte_.load();
    if (value >= 0 && wiring_ != nullptr && !cut_ && !finished_) {
        const HardwareProfile& w = *wiring_;
        const int levels[] = {
            outputLevel(value, w.VddOn, w.VddOff), outputLevel(value, w.VppOn, w.VppOff),
            outputLevel(value, w.VppOn2, w.VppOff2), outputLevel(value, w.ClkHi, w.ClkLo),
            outputLevel(value, w.OutHi, w.OutLo)};
        char record[64];
        char* at = record;
        *at++ = '#';
        at = std::to_chars(at, at + 24, lastNs_ + kSignalRecordDelayNs).ptr;
        *at++ = '\n';
        for (int s = 0; s < kDataIn; ++s) {
            *at++ = levels[s] < 0 ? 'x' : static_cast<char>('0' + levels[s]);
            *at++ = kIds[s];
            *at++ = '\n';
        }
        static_cast<void>(::write(fd_, record, static_cast<std::size_t>(at - record)));
    }
    static_cast<void>(::write(fd_, kSignalEnd, sizeof kSignalEnd - 1));
}

TracingPort::TracingPort(int lpt, std::unique_ptr<PrinterPort> inner,
                         std::shared_ptr<LineTrace> trace)
    : ForwardingPrinterPort(std::move(inner)), lpt_(lpt), trace_(std::move(trace)) {}

TracingPort::~TracingPort() {
    if (trace_.use_count() == 1) trace_->finish(activeClock().nowNanoseconds());
}

bool TracingPort::traced() const {
    return lpt_ == gHardware.LptPort;
}

void TracingPort::writeData(std::uint8_t value) {
    ForwardingPrinterPort::writeData(value);
    if (!traced()) return;
    const TraceFraming framing{isTwelveBitFamily(gDevice.Family), gDevice.ParityMode};
    trace_->dataWritten(activeClock().nowNanoseconds(), value, gHardware, framing);
}

void TracingPort::writeDataFromSignal(std::uint8_t value) {
    ForwardingPrinterPort::writeDataFromSignal(value);
    if (traced()) trace_->dataWrittenFromSignal(value);
}

std::uint8_t TracingPort::readStatus() {
    const std::uint8_t value = ForwardingPrinterPort::readStatus();
    if (traced()) trace_->statusRead(activeClock().nowNanoseconds(), value, gHardware);
    return value;
}

namespace {

std::string gTraceProblem;
TraceProblem gTraceProblemParts;

std::shared_ptr<LineTrace> openTraceFromEnvironment(std::string& problem) {
    const char* path = std::getenv("TOLMAK_TRACE");
    if (path == nullptr || *path == '\0') return nullptr;
    std::uint64_t limit = kDefaultTraceLimitBytes;
    if (const char* text = std::getenv("TOLMAK_TRACE_LIMIT"); text != nullptr && *text != '\0') {
        const auto parsed = parseTraceLimit(text);
        if (!parsed) {
            const std::string subject = std::string("TOLMAK_TRACE_LIMIT=") + text;
            const std::string reason = "is not a size (bytes, K, M, G)";
            problem = subject + " " + reason;
            gTraceProblemParts = {subject, reason};
            return nullptr;
        }
        limit = *parsed;
    }
    const char* strings = std::getenv("TOLMAK_TRACE_STRINGS");
    const bool withStrings = strings == nullptr || std::string(strings) != "no";
    std::string reason;
    const int fd = openTraceFile(path, reason);
    if (fd < 0) {
        problem = std::string("TOLMAK_TRACE: cannot write ") + path + ": " + reason;
        gTraceProblemParts = {std::string("Cannot write ") + path, reason};
        return nullptr;
    }
    return std::make_shared<LineTrace>(fd, limit, withStrings);
}

}  // namespace

const std::string& lineTraceProblem() {
    return gTraceProblem;
}

const TraceProblem& lineTraceProblemParts() {
    return gTraceProblemParts;
}

int lineTraceWriteError() {
    return gTraceWriteError.load();
}

std::shared_ptr<LineTrace> lineTraceFromEnvironment(std::string& problem) {
    gTraceProblem.clear();
    gTraceProblemParts = {};
    std::shared_ptr<LineTrace> trace = openTraceFromEnvironment(problem);
    gTraceProblem = problem;
    return trace;
}

}  // namespace tolmak

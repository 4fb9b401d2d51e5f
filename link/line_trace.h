#pragma once
// A waveform trace of the programmer's lines: a Value Change Dump (VCD, readable by GTKWave,
// PulseView and sigrok-cli) of Vdd, Vpp, Vpp1, Clock and OutData as the program writes the data
// register and of Data In as it reads the status register, decoded through the wiring of the
// hardware profile at the moment of each access. A second, decoded layer holds the commands and
// data words of the serial protocol as string variables, written when a frame completes.
//
// The decoded layer is worked out here from the clock and data edges, as a device would see
// them, and not announced by the protocol code: so it shows exactly what went out on the lines
// (CheckHardware, the line test and every algorithm alike) and the two layers cannot disagree.
//
// The trace is written through a buffer with no flush per change, and stops with a closing
// comment once it would pass its size limit. Its time stamps are nanoseconds (timescale 1 ns)
// from its first record, on whichever clock the waits use (the real one, or the virtual one of a
// simulated port). A write that fails stops it too, and is kept for the caller to report.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/hardware_profile.h"
#include "platform/printer_port.h"

namespace tolmak {

// On the signal path the buffered trace goes out after the lines are idle.
inline constexpr int kExitRankTraceFlush = kExitRankPortRelease + 1;
inline constexpr std::uint64_t kDefaultTraceLimitBytes = 64ull << 20;
// The header and the closing comment always fit: a smaller limit is raised to this.
inline constexpr std::uint64_t kLeastTraceLimitBytes = 4096;

// A size limit as the option takes it: bytes, or a number with K, M or G (powers of 1024); 0 is
// no limit. Nothing for any other text.
std::optional<std::uint64_t> parseTraceLimit(const std::string& text);

// The device facts the decoder needs: which commands carry a data word, and the frame length.
struct TraceFraming {
    bool twelveBit = false;  // the 12-bit family: command 0 takes no word, 3 and 5 are unknown
    bool parity = false;     // two parity bits after the start bit: 18 clocks a word
};

// The name the decoded layer gives a command ("2:LoadProgramData", "63:Unknown").
std::string traceCommandName(int command);

class LineTrace {
  public:
    // Writes into an open file descriptor, which the trace then owns. Without strings the
    // decoded layer is left out (no string variables at all, which sigrok-cli warns about).
    LineTrace(int fd, std::uint64_t limitBytes, bool strings = true);
    ~LineTrace();
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    // Opens (creating or truncating) a trace file; nullptr with the reason. Only a regular file
    // (or a new one) is taken: a FIFO or a device is refused, never waited on.
    static std::unique_ptr<LineTrace> open(const std::string& path, std::uint64_t limitBytes,
                                           std::string& error, bool strings = true);

    void dataWritten(std::uint64_t ns, std::uint8_t value, const HardwareProfile& wiring,
                     const TraceFraming& framing);
    void statusRead(std::uint64_t ns, std::uint8_t value, const HardwareProfile& wiring);
    // The closing time stamp, everything written out; nothing more is recorded.
    void finish(std::uint64_t ns);
    // A data byte that the signal path wrote (the lines put idle): recorded by flushFromSignal.
    void dataWrittenFromSignal(std::uint8_t value);
    // What is buffered, written from a signal handler, then the lines as the signal path left
    // them: async-signal-safe.
    void flushFromSignal();

    bool cut() const { return cut_; }
    // The errno of the write that failed, 0 while every write went through.
    int writeError() const { return writeError_; }
    std::uint64_t bytesWritten() const { return flushed_ + length_; }

  private:
    // Levels are 0, 1, or kUnknown for a line the wiring does not drive.
    static constexpr int kUnknown = -1;
    enum Signal { kVdd, kVpp, kVpp2, kClock, kOut, kDataIn, kSignals };
    enum class Phase { Command, Load, Read };

    bool beginRecord(std::uint64_t ns);
    void endRecord();
    void change(int signal, int level);
    void text(int variable, const std::string& value);
    // Writes to the file; false (and the trace ended, the error kept) when the write fails.
    bool writeOut(const char* data, std::size_t n);
    void put(const char* data, std::size_t n);
    void put(const std::string& s) { put(s.data(), s.size()); }
    void flush();
    void writeCut();
    void decodeClock(int previousClock, const TraceFraming& framing);

    int fd_;
    std::uint64_t limit_;
    bool strings_;
    bool started_ = false;
    std::uint64_t startNs_ = 0;  // the active clock's time at the first record
    int writeError_ = 0;
    const HardwareProfile* wiring_ = nullptr;  // the wiring of the last data byte
    std::atomic<int> signalByte_{-1};          // the byte of the signal path, -1 before it
    std::size_t cutBytes_;  // the closing comment's length, kept free below the limit
    std::uint64_t lastNs_ = 0;
    bool stampWritten_ = false;
    bool recordOpen_ = false;
    bool cut_ = false;
    bool finished_ = false;

    std::vector<char> buffer_;
    std::size_t length_ = 0;
    std::atomic<std::size_t> committed_{0};  // whole records in the buffer, for the signal path
    std::uint64_t flushed_ = 0;

    int levels_[kSignals];
    bool programming_ = false;
    Phase phase_ = Phase::Command;
    int falls_ = 0;
    unsigned shift_ = 0;
    int command_ = -1;
    TraceFraming frameOf_;
};

// The decorator: every data write and status read of the port it wraps goes to the trace while
// the port is the one the hardware profile names.
class TracingPort : public ForwardingPrinterPort {
  public:
    TracingPort(int lpt, std::unique_ptr<PrinterPort> inner, std::shared_ptr<LineTrace> trace);
    ~TracingPort() override;
    void writeData(std::uint8_t value) override;
    void writeDataFromSignal(std::uint8_t value) override;
    std::uint8_t readStatus() override;

  private:
    bool traced() const;
    int lpt_;
    std::shared_ptr<LineTrace> trace_;
};

// The trace that TOLMAK_TRACE names (limit TOLMAK_TRACE_LIMIT; TOLMAK_TRACE_STRINGS=no leaves
// the decoded layer out), or nullptr: when the variable is unset, or with a problem text when
// the file cannot be written or the limit is not a size.
std::shared_ptr<LineTrace> lineTraceFromEnvironment(std::string& problem);
// The problem of the last lineTraceFromEnvironment, "" when the trace opened or none was asked.
const std::string& lineTraceProblem();
// The same problem in two parts for a box: what is refused ("Cannot write run.vcd",
// "TOLMAK_TRACE_LIMIT=12Q") and why ("Permission denied"); both empty when there is none.
struct TraceProblem {
    std::string subject;
    std::string reason;
};
const TraceProblem& lineTraceProblemParts();
// The errno of the first trace write of this run that failed (a full disk), 0 when none did.
int lineTraceWriteError();

}  // namespace tolmak

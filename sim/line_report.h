#pragma once
// The report of the simulated programmer in the file that TOLMAK_SIM_TRACE names: the lines as
// they stand, the lines as a signal found them, and every timing or protocol rule that the
// programmer broke, one line each:
//
//   data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0
//   signal: data=0F vdd=1 vpp=1 vpp2=0 clk=0 out=1
//   broken: <rule> at <address>h, measured <n>, limit <n>
//
// The report is written whole from the start of the file each time; it only grows, so no older
// text is left behind it. Writing it takes lseek and write only, on text formatted beforehand,
// so that a signal handler can write it too.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolmak::sim {

class SimulatedPic;

// The data byte last written and the line levels it gives.
struct ReportedLines {
    std::uint8_t data = 0;
    bool vdd = false, vpp = false, vpp2 = false, clk = false, dataOut = false;
};

class LineReport {
  public:
    // Broken rules are kept as text up to this size; those past it are only counted.
    static constexpr std::size_t kBrokenCapacity = 32 * 1024;

    // An open file descriptor, or -1 for no report.
    void setFile(int fd) { fd_ = fd; }
    bool enabled() const { return fd_ >= 0; }
    // Takes as text the rules that the part in the socket broke since the last call. Not for a
    // signal handler.
    void takeBroken(const SimulatedPic* part);
    // Another part came into the socket: its rules are taken from its first on.
    void partChanged() { seen_ = 0; }
    // Writes the report; `atSignal` are the lines when a signal came, before they were idled.
    // Async-signal-safe.
    void write(const ReportedLines& now, const ReportedLines* atSignal = nullptr) const;

  private:
    int fd_ = -1;
    std::size_t seen_ = 0;  // the part's rules already taken
    std::array<char, kBrokenCapacity> broken_{};
    // Raised only after the text below it is complete, so a signal never writes half a line.
    std::atomic<std::size_t> brokenLength_{0};
    std::atomic<std::uint64_t> untold_{0};  // rules past the capacity
};

}  // namespace tolmak::sim

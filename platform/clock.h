#pragma once
// The time base behind the emulated interval timer: the real monotonic clock, or a virtual clock
// that only moves when the program touches a port, reads the timer, spins a busy loop or sleeps, so
// that runs against the simulated programmer take milliseconds and are the same every time.
#include <atomic>
#include <cstdint>

namespace tolmak {

class Clock {
  public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary origin; never decreases.
    virtual std::uint64_t nowNanoseconds() = 0;
    // Called once for every port access (timer ports included).
    virtual void portAccess() {}
    // Called before a busy loop of the given number of calibration units; true when the clock has
    // counted the loop's time itself, so that the loop need not really be spun.
    virtual bool busyLoop(std::uint64_t /*units*/) { return false; }
    // Called before a wait sleeps for that long; true when the clock has moved on by the time
    // itself, so that the wait need not really sleep.
    virtual bool sleep(std::uint64_t /*ns*/) { return false; }
};

class MonotonicClock : public Clock {
  public:
    std::uint64_t nowNanoseconds() override;
};

// Time moves by a fixed cost per port access and per busy-loop unit. A port access costs what it
// does on a fast PCIe parallel-port card, far below an ISA bus cycle, so that a programmer which
// drops a set-up, hold or command-to-data delay is not saved by slow port accesses.
class VirtualClock : public Clock {
  public:
    static constexpr std::uint64_t kDefaultPortAccessNs = 50;
    static constexpr std::uint64_t kDefaultLoopUnitNs = 5;

    explicit VirtualClock(std::uint64_t startNs = 0) : now_(startNs) {}
    std::uint64_t nowNanoseconds() override { return now_.load(std::memory_order_relaxed); }
    void portAccess() override { advance(portAccessNs_); }
    bool busyLoop(std::uint64_t units) override {
        advance(units * loopUnitNs_);
        return true;
    }
    bool sleep(std::uint64_t ns) override {
        advance(ns);
        return true;
    }

    void advance(std::uint64_t ns) { now_.fetch_add(ns, std::memory_order_relaxed); }
    void setPortAccessCost(std::uint64_t ns) { portAccessNs_ = ns; }
    void setLoopUnitCost(std::uint64_t ns) { loopUnitNs_ = ns; }
    std::uint64_t loopUnitCost() const { return loopUnitNs_; }

  private:
    // One atomic counter, so that another thread (the screen's, the timer's) may read the time
    // while the program's thread moves it.
    std::atomic<std::uint64_t> now_;
    std::uint64_t portAccessNs_ = kDefaultPortAccessNs;
    std::uint64_t loopUnitNs_ = kDefaultLoopUnitNs;
};

// The clock that the timer and the ports run on; the monotonic clock unless a test chose another.
Clock& activeClock();
// Makes the clock active (it must outlive its use); nullptr goes back to the monotonic clock.
void setActiveClock(Clock* clock);

}  // namespace tolmak

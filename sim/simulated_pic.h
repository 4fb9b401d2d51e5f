#pragma once
// A simulated PIC in the programmer's socket. This base holds what every part shares: the supply
// and programming-voltage pins, entering and leaving programming mode, the serial engine that
// decodes 6-bit commands and data frames on the clock and data pins, the output it drives during a
// read, and the record of what it received and of every timing rule the programmer broke. The
// families (EEPROM, EPROM, 12-bit) decide what the commands do.
#include <cstdint>
#include <string>
#include <vector>

namespace tolmak::sim {

// The pin levels the part sees; `data` is the level of the shared data line.
struct PinLevels {
    bool vdd = false;
    bool mclr = false;  // the programming voltage on MCLR
    // MCLR's high level is Vdd rather than the 13 V programming voltage, and the PGM pin is high:
    // the low-voltage entry.
    bool lowVoltage = false;
    bool clk = false;
    bool data = false;
};

// The serial timing limits of the programming specifications, in nanoseconds.
struct SerialLimits {
    std::uint64_t dataSetupNs = 100;       // data in valid before the clock falls
    std::uint64_t dataHoldNs = 100;        // data in held after the clock falls
    std::uint64_t clockHighNs = 100;       // the clock high, rising to falling edge
    std::uint64_t clockLowNs = 100;        // the clock low within a frame, falling to rising edge
    std::uint64_t betweenFramesNs = 1000;  // last clock down to first clock up of the next frame
    std::uint64_t outputValidNs = 80;      // clock up to data out valid during a read
    std::uint64_t afterVppNs = 5000;       // programming voltage at its level up to the first clock
    // Parts entered with the programming voltage first: it holds its level this long before the
    // supply rises, and the supply has settled this long before the first clock.
    std::uint64_t vppBeforeVddNs = 5000;
    std::uint64_t afterVddNs = 5000;
};

// How long the board's supply and programming voltage take to reach their levels once switched on:
// the part counts its own rules from there.
struct SupplyTiming {
    std::uint64_t vddSettleNs = 0;  // supply switched on to settled
    std::uint64_t vppRiseNs = 0;    // programming voltage switched on to VIHH
};

struct PicEvent {
    enum class Kind {
        PowerOn,
        PowerOff,
        EnterProgramming,
        LeaveProgramming,
        Command,  // a command that takes no data
        Load,     // a load command with its data word
        Read,     // a read command with the word sent back
        Note,     // something the part did or refused, in `text`
    };
    std::uint64_t ns = 0;
    Kind kind = Kind::Note;
    int command = -1;
    std::uint16_t data = 0;
    std::uint32_t address = 0;
    std::string text;
};

struct TimingViolation {
    std::uint64_t ns = 0;
    std::string rule;
    std::uint64_t measured = 0;  // nanoseconds, or pulses where the rule counts pulses
    std::uint64_t limit = 0;
    std::uint32_t address = 0;
};

// How a part's code-protection bits cover program memory: all or nothing, or by the CP1:CP0 pair
// (11 none, 10 the upper half, 01 the upper three quarters, 00 all), or as the PIC16F87x pair
// (11 none, 10 the last 256 words, 01 the upper half, 00 all).
enum class ProtectionLayout { Whole, UpperFractions, LastBlock };

// The first program address that the configuration word protects (`words` when none is).
std::uint32_t firstProtectedAddress(ProtectionLayout layout, std::uint16_t config,
                                    std::uint16_t cpMask, std::uint32_t words);

// Program words of a code-protected part as they read back: the upper bits are mixed with the
// lower ones, so the contents cannot be read out.
std::uint16_t scrambled14(std::uint16_t word);
std::uint16_t scrambled12(std::uint16_t word);

// Once code protection is on, the configuration word of the older (EPROM and EEPROM) parts
// reads back as written in its low 7 bits only; the bits above read 0. (The programming
// algorithm compares only those 7 bits after protection is written; what the bits above read is
// not confirmed by a document and is modelled as 0.) The flash parts read the word back whole.
inline constexpr std::uint16_t kConfigReadableUnderProtection = 0x007F;

class SimulatedPic {
  public:
    SimulatedPic(std::string name, int vppLine, bool parity);
    virtual ~SimulatedPic() = default;

    const std::string& name() const { return name_; }
    // Which of the programmer's two programming-voltage lines reaches MCLR (1 or 2).
    int vppLine() const { return vppLine_; }
    bool hasParity() const { return parity_; }
    bool inProgrammingMode() const { return programming_; }

    // The board tells the part how its supply and programming voltage rise.
    void setSupplyTiming(const SupplyTiming& timing) { supply_ = timing; }
    // The board reports every change of the pins.
    void pinsChanged(std::uint64_t ns, const PinLevels& pins);
    // Whether the part pulls the data line low at a time (for its own view of the line).
    bool drivesLow(std::uint64_t ns) const;
    // The programmer samples the data line: the level the part drives then, with a record of a
    // sample taken before the output was valid.
    bool sampleDrivesLow(std::uint64_t ns);

    // What the part received, for the tests; the program itself keeps it only when asked, as
    // it grows with every command. The broken timing rules are kept always.
    const std::vector<PicEvent>& trace() const { return trace_; }
    void setTraceKept(bool kept);
    const std::vector<TimingViolation>& violations() const { return violations_; }
    // The commands received in order (no-data commands, loads and reads alike).
    std::vector<int> commands() const;
    void clearRecords();

    // ---- Faults a test or the e2e suite injects
    // Program reads at this address come back with that bit inverted (a read fault).
    void addReadFault(std::uint32_t address, int bit = 0) {
        readFaults_.push_back({address, static_cast<std::uint16_t>(1u << (bit & 15))});
    }
    // A cell at this program address that never takes a write.
    virtual void setWeakCell(std::uint32_t address) = 0;
    // Writes of the configuration word do not take.
    virtual void setConfigWriteFails(bool fails) = 0;
    // Self-timed cycles last from their typical (0) to their longest time (1).
    virtual void setCycleFraction(double) {}
    // The part comes set to its internal oscillator with MCLR disabled (and the power-up timer
    // off), so it runs its program as soon as it has a supply; false for a part without that
    // choice.
    virtual bool setInternalOscillatorNoMclr() { return false; }

    // Contents as the part holds them, for tests and the benches.
    virtual std::uint16_t programWord(std::uint32_t address) const = 0;
    virtual void setProgramWord(std::uint32_t address, std::uint16_t word) = 0;
    virtual std::uint16_t configWord() const = 0;
    virtual std::uint16_t dataByte(std::uint32_t) const { return 0xFF; }
    virtual std::uint32_t programWords() const = 0;
    virtual std::uint32_t dataBytes() const { return 0; }

  protected:
    // Family behaviour.
    virtual void enterProgramming(std::uint64_t ns) = 0;
    virtual void leaveProgramming(std::uint64_t ns) = 0;
    virtual bool isLoadCommand(int command) const = 0;
    virtual bool isReadCommand(int command) const = 0;
    // A no-data command was latched at its last falling clock edge.
    virtual void execute(std::uint64_t ns, int command) = 0;
    virtual void load(std::uint64_t ns, int command, std::uint16_t word) = 0;
    // The 14 bits a read command sends; bits the part leaves undriven are 1.
    virtual std::uint16_t readValue(std::uint64_t ns, int command) = 0;
    // A self-timed cycle running until this time makes any clock before it a broken rule.
    virtual std::uint64_t busyUntil() const { return 0; }
    virtual std::uint32_t currentAddress() const = 0;
    // The first clock of a command frame rose (a frame that follows a command ends its pulse).
    virtual void commandFrameBegins(std::uint64_t) {}
    // Whether the part may be entered with the programming voltage on MCLR before the supply.
    virtual bool entersVppFirst() const { return false; }
    // Whether the part takes the low-voltage entry now (its LVP bit set); false for a part
    // without one.
    virtual bool lowVoltageEnabled() const { return false; }
    // Whether the part, supplied since `vddOnNs`, is already running its own program when the
    // programming voltage rises at `ns`: it then never enters programming mode.
    virtual bool runningBeforeVpp(std::uint64_t /*ns*/, std::uint64_t /*vddOnNs*/) const {
        return false;
    }
    // A clock fell while the part is supplied, MCLR low and not in programming mode (a part that
    // listens for a key sequence there); `data` is the level of the data line.
    virtual void idleClockFell(std::uint64_t /*ns*/, bool /*data*/) {}
    // MCLR went low or the supply went off outside programming mode.
    virtual void idleReset() {}

    void record(PicEvent event) {
        if (traceKept_) trace_.push_back(std::move(event));
    }
    void note(std::uint64_t ns, const std::string& text);
    void violation(std::uint64_t ns, const std::string& rule, std::uint64_t measured,
                   std::uint64_t limit);

    SerialLimits limits_;

  private:
    enum class Phase { Command, Load, Read };

    // The edges of the supply and of the programming voltage (MCLR).
    void supplyRose(std::uint64_t ns);
    void supplyFell(std::uint64_t ns, const PinLevels& old);
    void vppRose(std::uint64_t ns);
    void vppRoseWithoutSupply(std::uint64_t ns);
    void vppRoseOnSupply(std::uint64_t ns);
    void vppFell(std::uint64_t ns);
    void leave(std::uint64_t ns);
    void clockRose(std::uint64_t ns);
    void clockFell(std::uint64_t ns);
    // The bit a falling clock latches, with the timing rules of the data line applied.
    bool latchedBit(std::uint64_t ns);
    void endFrame(std::uint64_t ns);
    // The last clock of a command frame, and of a data frame.
    void commandReceived(std::uint64_t ns);
    void wordLoaded(std::uint64_t ns);
    void dataChanged(std::uint64_t ns);
    int frameClocks() const { return parity_ ? 18 : 16; }
    void releaseOutput(std::uint64_t ns);
    void enter(std::uint64_t ns);

    std::string name_;
    int vppLine_;
    bool parity_;

    PinLevels pins_;
    SupplyTiming supply_;
    std::uint64_t vddOnNs_ = 0;
    bool programming_ = false;
    bool running_ = false;  // the part runs its program and ignores the lines
    std::uint64_t vppRoseNs_ = 0;
    std::uint64_t firstClockFromNs_ = 0;  // the earliest first clock after entry
    bool firstClockSeen_ = false;

    Phase phase_ = Phase::Command;
    int bitCount_ = 0;
    unsigned shift_ = 0;
    int pendingCommand_ = -1;
    std::uint16_t readWord_ = 0;
    std::uint64_t lastFallNs_ = 0;
    std::uint64_t lastRiseNs_ = 0;
    bool fellSinceChange_ = false;
    bool levelBeforeChange_ = false;  // the data level before its last change
    bool spacingBroken_ = false;      // the frame began too soon after the last one
    std::uint64_t lastDataChangeNs_ = 0;
    std::uint64_t frameEndNs_ = 0;
    bool frameEnded_ = false;

    // The part's data output: whether it pulls low, since when, and the level before that.
    bool outputLow_ = false;
    bool previousOutputLow_ = false;
    std::uint64_t outputChangedNs_ = 0;

    std::vector<PicEvent> trace_;
    bool traceKept_ = true;
    std::vector<TimingViolation> violations_;
    struct ReadFault {
        std::uint32_t address;
        std::uint16_t mask;
    };
    std::vector<ReadFault> readFaults_;
};

}  // namespace tolmak::sim

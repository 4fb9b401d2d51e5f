// A Program of a PIC12F675 cut short at moments around its erase, on a simulated part kept in a
// store file. The store is written at each power-down, as the simulated port of the program
// writes it, and at the moment as the part then stands, as a power cut would leave a real chip.
// Then the program is killed (SIGKILL, or SIGTERM through its own signal path). The next run
// finds what was lost, names the journal's value in its refusal and, asked with --osccal saved,
// puts the part's own oscillator word and bandgap bits back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "command_bench.h"
#include "link/line_driver.h"
#include "operations/calibration_journal.h"
#include "operations/command_options.h"
#include "operations/file_commands.h"
#include "platform/exit_hooks.h"
#include "shell_core/sim_store.h"
#include "sim/flash_pic.h"

namespace tolmak::testing {
namespace {

namespace fs = std::filesystem;

// The part's own values, neither of them the simulator's factory ones, so that only the journal
// can bring them back.
constexpr std::uint16_t kPartRetlw = 0x3455;
constexpr std::uint16_t kPartBandgap = 0x1000;  // BG 01
constexpr std::uint16_t kBandgapMask = 0x3000;
constexpr std::uint16_t kErasedWord = 0x3FFF;
// Port writes into the oscillator word's power cycle: well inside the 1023 increments that
// reach the last word (each increment takes a dozen writes).
constexpr int kWritesIntoStepping = 3000;
constexpr char kCutNow = 'c';

enum class Moment { Erased, BandgapBack, SteppingToLastWord, OscillatorBack };

const char* momentName(Moment m) {
    switch (m) {
        case Moment::Erased:
            return "Erased";
        case Moment::BandgapBack:
            return "BandgapBack";
        case Moment::SteppingToLastWord:
            return "SteppingToLastWord";
        case Moment::OscillatorBack:
            return "OscillatorBack";
    }
    return "";
}

// The child's simulated programmer. Once the erase has taken the last word, it watches for the
// moment; there it stores the part as it stands, tells the parent and waits for the signal.
class CutProgrammer : public PrinterPort {
  public:
    CutProgrammer(std::unique_ptr<sim::SimulatedPic> part, std::string store, Moment moment,
                  int tell)
        : board_(activeClock()), store_(std::move(store)), moment_(moment), tell_(tell) {
        part_ = part.get();
        board_.insert(std::move(part));
    }
    void writeData(std::uint8_t value) override {
        const bool powered = board_.lines().vdd;
        board_.writeData(value);
        const bool on = board_.lines().vdd;
        if (powered && !on) {
            saveStoredPart(part_, store_);
            if (erased_) ++powerDownsSinceErase_;
            writesInCycle_ = 0;
        }
        if (!on) return;
        ++writesInCycle_;
        if (!erased_ && lastWord() == kErasedWord) erased_ = true;
        if (!erased_ || !reached()) return;
        saveStoredPart(part_, store_);
        static_cast<void>(::write(tell_, &kCutNow, 1));
        for (;;) pause();
    }
    std::uint8_t readStatus() override { return board_.readStatus(); }
    void writeControl(std::uint8_t value) override { board_.writeControl(value); }
    void writeDataFromSignal(std::uint8_t value) override { board_.writeDataFromSignal(value); }

  private:
    std::uint16_t lastWord() const { return part_->programWord(part_->programWords() - 1); }
    bool reached() const {
        switch (moment_) {
            case Moment::Erased:
                return powerDownsSinceErase_ == 0;
            case Moment::BandgapBack:
                return powerDownsSinceErase_ == 0 &&
                       (part_->configWord() & kBandgapMask) == kPartBandgap;
            case Moment::SteppingToLastWord:
                return powerDownsSinceErase_ == 1 && writesInCycle_ == kWritesIntoStepping;
            case Moment::OscillatorBack:
                return powerDownsSinceErase_ == 1 && lastWord() == kPartRetlw;
        }
        return false;
    }

    sim::ProgrammerBoard board_;
    sim::SimulatedPic* part_ = nullptr;
    std::string store_;
    Moment moment_;
    int tell_;
    bool erased_ = false;
    int powerDownsSinceErase_ = 0;
    int writesInCycle_ = 0;
};

// The child: the bench's device and image, the part from the store in a watching programmer,
// the program's own signal path, and one Program.
[[noreturn]] void programUntilCut(const std::string& store, Moment moment, int tell) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    clearExitHooks();
    auto part = sim::makeKnownPart("PIC12F675");
    loadStoredPart(part.get(), store);
    attachPrinterPort(1, std::make_unique<CutProgrammer>(std::move(part), store, moment, tell));
    registerPortIdleExitHook();
    installExitSignalHandlers();
    InitPort();
    runDeviceCommand(DeviceCommandId::Program);
    _exit(3);  // the moment never came
}

struct Cut {
    Moment moment;
    int signal;
    bool oscillatorLost;
    bool bandgapLost;
};

void PrintTo(const Cut& c, std::ostream* os) {
    *os << momentName(c.moment) << " " << sigabbrev_np(c.signal);
}

class CalibrationCut : public CommandBench, public ::testing::WithParamInterface<Cut> {
  protected:
    void SetUp() override {
        CommandBench::SetUp();
        ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    }
    void TearDown() override {
        gCommandOptions = CommandOptions{};
        ::unsetenv("XDG_STATE_HOME");
        CommandBench::TearDown();
    }
    sim::FlashPic& insertFromStore() {
        sim::FlashPic& part = select<sim::FlashPic>("PIC12F675");
        loadStoredPart(&part, store());
        openProgramFileNamed(std::string(TOLMAK_FLASH_FIXTURES) + "/algo_f675.hex", 1);
        return part;
    }
    std::string store() const { return (folder_ / "part.txt").string(); }
};

TEST_P(CalibrationCut, TheNextRunPutsTheJournalsValuesBack) {
    const Cut c = GetParam();
    {
        sim::FlashPic& part = select<sim::FlashPic>("PIC12F675");
        part.setProgramWord(part.programWords() - 1, kPartRetlw);
        part.setConfigWord(
            static_cast<std::uint16_t>((part.configWord() & ~kBandgapMask) | kPartBandgap));
        saveStoredPart(&part, store());
    }
    insertFromStore();

    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(told[0]);
        programUntilCut(store(), c.moment, told[1]);
    }
    close(told[1]);
    char said = 0;
    const ssize_t got = ::read(told[0], &said, 1);
    close(told[0]);
    if (got == 1) kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, 1) << "the child ended before the moment";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);

    // The journal had what was read before the erase began.
    const auto saved = lastSavedCalibration("PIC12F675");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->oscillatorWord, kPartRetlw);
    EXPECT_EQ(saved->bandgapBits, 1);
    EXPECT_EQ(saved->deviceId, 0x0FC3);  // the word the part answers, revision 3

    // What the cut left.
    sim::FlashPic& next = insertFromStore();
    const std::uint16_t last = next.programWord(next.programWords() - 1);
    EXPECT_EQ(last, c.oscillatorLost ? kErasedWord : kPartRetlw);
    EXPECT_EQ(next.configWord() & kBandgapMask, c.bandgapLost ? kBandgapMask : kPartBandgap);

    if (c.oscillatorLost) {
        EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Refused);
        EXPECT_EQ(lastMessage().line3,
                  "Saved 3455h BG 01 of " + journalTimeText(*saved) + ": --osccal saved takes it.");
        gCommandOptions.SavedCalibration = true;
    }
    ASSERT_EQ(run(DeviceCommandId::Program), OpResult::Ok)
        << lastMessage().line1 << " " << lastMessage().line2 << " " << lastMessage().line3;
    EXPECT_EQ(next.programWord(next.programWords() - 1), kPartRetlw);
    EXPECT_EQ(next.configWord() & kBandgapMask, kPartBandgap);
    EXPECT_EQ(run(DeviceCommandId::Verify), OpResult::Ok);
}

// The bandgap bits go back in the erase's own power cycle: only a cut between the erase and that
// write takes them. The oscillator word needs the next power cycle (no command brings the
// counter back from the configuration area), so a cut anywhere before its write takes it.
INSTANTIATE_TEST_SUITE_P(FourMomentsTwoSignals, CalibrationCut,
                         ::testing::Values(Cut{Moment::Erased, SIGKILL, true, true},
                                           Cut{Moment::Erased, SIGTERM, true, true},
                                           Cut{Moment::BandgapBack, SIGKILL, true, false},
                                           Cut{Moment::BandgapBack, SIGTERM, true, false},
                                           Cut{Moment::SteppingToLastWord, SIGKILL, true, false},
                                           Cut{Moment::SteppingToLastWord, SIGTERM, true, false},
                                           Cut{Moment::OscillatorBack, SIGKILL, false, false},
                                           Cut{Moment::OscillatorBack, SIGTERM, false, false}),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return std::string(momentName(info.param.moment)) +
                                    sigabbrev_np(info.param.signal);
                         });

}  // namespace
}  // namespace tolmak::testing

// The calibration journal: where it is, its lines read back as written, lines of another kind
// passed over, and benches that share the file never mixing their lines.
#include "operations/calibration_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/synced_append.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CalibrationJournal, LivesInTheStateFolderOrBelowHome) {
    const struct {
        const char* state;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/var/state", "/home/u", "/var/state/tolmak/calibration.log"},
        {"relative/state", "/home/u", "/home/u/.local/state/tolmak/calibration.log"},
        {nullptr, "/home/u", "/home/u/.local/state/tolmak/calibration.log"},
        {"", "/home/u", "/home/u/.local/state/tolmak/calibration.log"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        ScopedVariable state("XDG_STATE_HOME", c.state);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(calibrationJournalPath(), fs::path(c.expected))
            << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(CalibrationJournal, LinesReadBackAsWrittenAndOthersArePassedOver) {
    JournalEntry oscillator;
    oscillator.time = "2027-01-05T05:41:13Z";
    oscillator.device = "PIC12F675";
    oscillator.deviceId = 0x0FC3;
    oscillator.oscillatorWord = 0x3470;
    oscillator.bandgapBits = 2;
    JournalEntry hidden = oscillator;
    hidden.oscillatorWord.reset();
    hidden.bandgapBits = 1;
    JournalEntry word2008;
    word2008.time = oscillator.time;
    word2008.device = "PIC12F683";
    word2008.deviceId = 0x0461;
    word2008.calibrationWord = 0x2B5C;
    const struct {
        const JournalEntry& entry;
        const char* line;
    } written[] = {
        {oscillator, "2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=3470 bg=10"},
        {hidden, "2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=hidden bg=01"},
        {word2008, "2027-01-05T05:41:13Z device=PIC12F683 id=0461 cal2008=2B5C"},
    };
    for (const auto& w : written) {
        EXPECT_EQ(journalLine(w.entry), w.line);
        const auto back = parseJournalLine(w.line);
        ASSERT_TRUE(back) << w.line;
        EXPECT_EQ(journalLine(*back), w.line);
    }
    EXPECT_EQ(journalTimeText(oscillator), "2027-01-05 05:41 UTC");
    // A key of a later version is passed over; anything else that is not a journal line is no
    // entry at all.
    EXPECT_TRUE(parseJournalLine(std::string(written[0].line) + " temp=25"));
    for (const char* other :
         {"", "garbage", "2027-01-05 device=PIC12F675 id=0FC3 osccal=3470 bg=10",
          "2027-01-05T05:41:13Z id=0FC3 osccal=3470", "2027-01-05T05:41:13Z device=PIC12F675",
          "2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=34G0",
          "2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=3470 bg=2",
          "2027-01-05T05:41:13Z device=PIC12F675 id=0FC3 osccal=3470 bg"}) {
        EXPECT_FALSE(parseJournalLine(other)) << other;
    }
}

// The last RETLW of the device counts: a later entry of a part that had lost its word, another
// device's entry and a damaged line are passed over.
TEST(CalibrationJournal, TheLastSavedValueIsTheDevicesLastRetlw) {
    const fs::path folder =
        fs::temp_directory_path() / ("tolmak-journal-" + std::to_string(getpid()));
    fs::remove_all(folder);
    ScopedVariable state("XDG_STATE_HOME", folder.c_str());
    EXPECT_FALSE(lastSavedCalibration("PIC12F675")) << "no journal yet";
    fs::create_directories(folder / "tolmak");
    std::ofstream(folder / "tolmak" / "calibration.log")
        << "2027-01-01T10:00:00Z device=PIC12F675 id=0FC0 osccal=3460 bg=01\n"
           "2027-01-02T10:00:00Z device=PIC12F675 id=0FC0 osccal=3468 bg=10\n"
           "2027-01-03T10:00:00Z device=PIC12F675 id=0FC0 osccal=3FFF bg=11\n"
           "2027-01-04T10:00:00Z device=PIC12F629 id=0F80 osccal=3490 bg=00\n"
           "2027-01-05T10:00:00Z device=PIC12F675 id=0FC0 osccal=hidden bg=00\n"
           "2027-01-05T11:00:0";
    const auto saved = lastSavedCalibration("PIC12F675");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->oscillatorWord, 0x3468);
    EXPECT_EQ(saved->bandgapBits, 2);
    EXPECT_EQ(saved->time, "2027-01-02T10:00:00Z");
    EXPECT_FALSE(lastSavedCalibration("PIC16F676"));
    fs::remove_all(folder);
}

// Benches that share one journal: every line arrives whole, none twice, none lost.
TEST(CalibrationJournal, BenchesAppendingAtOnceNeverMixTheirLines) {
    const fs::path folder =
        fs::temp_directory_path() / ("tolmak-append-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const fs::path log = folder / "deep" / "calibration.log";
    constexpr int kBenches = 4, kLines = 100;
    // Lines longer than a page, so that a write split in parts would show.
    auto lineOf = [](int bench, int k) {
        return std::to_string(bench) + ":" + std::to_string(k) + ":" +
               std::string(5000, 'a' + bench);
    };
    std::vector<pid_t> children;
    for (int b = 0; b < kBenches; ++b) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int k = 0; k < kLines; ++k) {
                if (!appendLineSynced(log, lineOf(b, k))) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(log);
    std::set<std::string> seen;
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        if (line.ends_with('\r')) line.pop_back();
        seen.insert(line);
    }
    EXPECT_EQ(count, kBenches * kLines);
    std::set<std::string> expected;
    for (int b = 0; b < kBenches; ++b) {
        for (int k = 0; k < kLines; ++k) expected.insert(lineOf(b, k));
    }
    EXPECT_TRUE(seen == expected);
    // A folder where the file should be is refused with its reason, the others kept.
    fs::create_directories(folder / "dir.log");
    const WriteOutcome refused = appendLineSynced(folder / "dir.log", "x");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.failure.reason.empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tolmak

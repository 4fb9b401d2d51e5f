// Serial numbers on several benches at once, sharing one SN.INI, and on benches killed at any
// moment: every number that went into a part went into that part alone, and SN.INI stays whole.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "bench_child.h"

namespace tolmak::batch_testing {
namespace {

constexpr unsigned kStart = 16, kLength = 2, kFirst = 7;
const std::vector<std::string> kProgram = {"--device", "PIC16F84", "--serial", "--program",
                                           "blink.hex"};

std::string serialFile(unsigned number) {
    return "SerialNumber= " + std::to_string(number) +
           " \r\nStartLocation= " + std::to_string(kStart) +
           " \r\nLenght= " + std::to_string(kLength) + " \r\n";
}

// The number SN.INI holds, when it is whole: three lines in the program's layout with the start
// location and length it was given.
std::optional<unsigned> wholeSerialFile(const fs::path& file) {
    static const std::regex layout(
        "SerialNumber= ([0-9]+) \r\nStartLocation= 16 \r\nLenght= 2 \r\n");
    std::smatch m;
    const std::string text = readFile(file);
    if (!std::regex_match(text, m, layout)) return std::nullopt;
    return static_cast<unsigned>(std::stoul(m[1]));
}

TEST(SerialBenches, FourBenchesOnOneFileHandOutEveryNumberOnce) {
    BenchFolder f("serial-benches");
    writeFile(f.work("SN.INI"), serialFile(kFirst));
    constexpr int kBenches = 4, kPartsEach = 3;
    std::map<pid_t, int> running;  // child -> bench
    std::vector<int> done(kBenches, 0);
    std::vector<std::string> stores;
    auto startPart = [&](int bench) {
        const std::string name = "b" + std::to_string(bench) + "p" + std::to_string(done[bench]);
        stores.push_back(name + ".txt");
        running[f.start(kProgram, named(name))] = bench;
    };
    for (int b = 0; b < kBenches; ++b) startPart(b);
    while (!running.empty()) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        ASSERT_GT(pid, 0);
        const int bench = running.at(pid);
        running.erase(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "bench " << bench;
        if (++done[bench] < kPartsEach) startPart(bench);
    }
    std::multiset<unsigned> numbers;
    for (const std::string& store : stores) {
        const auto n = storedSerialNumber(f.work(store), kStart, kLength);
        ASSERT_TRUE(n) << store << " holds no serial number";
        numbers.insert(*n);
    }
    std::multiset<unsigned> expected;
    for (unsigned n = kFirst; n < kFirst + kBenches * kPartsEach; ++n) expected.insert(n);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(wholeSerialFile(f.work("SN.INI")), kFirst + kBenches * kPartsEach);
    EXPECT_FALSE(fs::exists(f.work("SN.INI.lock")));
}

// Benches killed at random moments (SIGKILL or SIGTERM), four at a time on one SN.INI. Whatever
// the moments, no number may be found in two parts, a bench that was not killed must have
// programmed its part with a number, and SN.INI must be whole and above every number used.
TEST(SerialBenches, BenchesKilledAtAnyMomentNeverPutANumberIntoTwoParts) {
    BenchFolder f("serial-kills");
    writeFile(f.work("SN.INI"), serialFile(kFirst));
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A whole run takes two to four seconds on the real clock, four at a time; some end before
    // their moment comes.
    std::uniform_int_distribution<int> moment(0, 4000);
    constexpr int kRounds = 6, kBenches = 4;
    int runs = 0, kills = 0;
    std::map<unsigned, std::vector<std::string>> partsByNumber;
    for (int round = 0; round < kRounds; ++round) {
        struct Child {
            pid_t pid;
            int at;
            int signal;
            std::string store;
        };
        std::vector<Child> children;
        for (int b = 0; b < kBenches; ++b) {
            const std::string name = "r" + std::to_string(round) + "b" + std::to_string(b);
            const pid_t pid = f.start(kProgram, named(name));
            children.push_back(
                {pid, moment(random), random() % 2 == 0 ? SIGKILL : SIGTERM, name + ".txt"});
            ++runs;
        }
        std::sort(children.begin(), children.end(),
                  [](const Child& a, const Child& b) { return a.at < b.at; });
        const auto begun = std::chrono::steady_clock::now();
        for (const Child& c : children) {
            std::this_thread::sleep_until(begun + std::chrono::milliseconds(c.at));
            // A child that has ended is not yet waited for, so its id is still its own.
            kill(c.pid, c.signal);
        }
        for (const Child& c : children) {
            const int status = BenchFolder::finish(c.pid);
            const auto n = storedSerialNumber(f.work(c.store), kStart, kLength);
            if (WIFSIGNALED(status)) {
                ++kills;
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 0) << c.store;
                EXPECT_TRUE(n) << c.store << ": a bench that ended well programmed no number";
            }
            if (n) partsByNumber[*n].push_back(c.store);
        }
    }
    int duplicates = 0;
    for (const auto& [number, parts] : partsByNumber) {
        EXPECT_GE(number, kFirst);
        if (parts.size() > 1) {
            ++duplicates;
            ADD_FAILURE() << "number " << number << " went into " << parts.size() << " parts";
        }
    }
    const auto next = wholeSerialFile(f.work("SN.INI"));
    ASSERT_TRUE(next) << "SN.INI is not whole:\n" << readFile(f.work("SN.INI"));
    if (!partsByNumber.empty()) {
        EXPECT_GT(*next, partsByNumber.rbegin()->first);
    }
    std::printf(
        "runs %d, killed %d, numbers handed out %u, numbers found in parts %zu, "
        "duplicates %d\n",
        runs, kills, *next - kFirst, partsByNumber.size(), duplicates);
}

// A bench that finds SN.INI locked by another waits, says so, takes no number meanwhile, and
// goes on when the lock is let go.
TEST(SerialBenches, ABenchWaitsForTheLockAndSaysSo) {
    BenchFolder f("serial-wait");
    writeFile(f.work("SN.INI"), serialFile(kFirst));
    const int held = open(f.work("SN.INI.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const pid_t pid = f.start(kProgram);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has(f.err(), "Info: Waiting for SN.INI\n") &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(has(f.err(), "Info: Waiting for SN.INI\n")) << f.err();
    EXPECT_EQ(readFile(f.work("SN.INI")), serialFile(kFirst)) << "a number was taken unlocked";
    flock(held, LOCK_UN);
    close(held);
    const int status = BenchFolder::finish(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << f.err();
    EXPECT_EQ(storedSerialNumber(f.work("part.txt"), kStart, kLength), kFirst);
    EXPECT_EQ(readFile(f.work("SN.INI")), serialFile(kFirst + 1));
}

}  // namespace
}  // namespace tolmak::batch_testing

// The whole program on its real ppdev backend: the ppdev shim preloaded answers /dev/parport0 as
// the parport driver would, with the simulated programmer board and a PIC16F84A behind it.
#include <gtest/gtest.h>

#include "session.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

constexpr const char* kNode = "/dev/parport0";

// The program on the shim's port, reporting what happened to the port into port.txt.
void onShimPort(Session& s, const std::string& claimAnswer = "") {
    s.environment = {{"TOLMAK_LPT1", kNode},
                     {"LD_PRELOAD", PPDEV_SHIM_PATH},
                     {"TOLMAK_TEST_PPDEV_NODE", kNode},
                     {"TOLMAK_TEST_PPDEV_PART", "PIC16F84A"},
                     {"TOLMAK_TEST_PPDEV_REPORT", s.path("port.txt").string()}};
    if (!claimAnswer.empty()) s.environment["TOLMAK_TEST_PPDEV_CLAIM"] = claimAnswer;
}

// Presses a command key, answers the insert picture with Continue, and waits for the text.
::testing::AssertionResult command(Session& s, const std::string& key, const std::string& result) {
    s.keys(key);
    const bool seen = s.waitUntil([&] {
        if (s.contains("Insert PIC this way !!!")) {
            s.keys("Enter");
            s.waitGone("Insert PIC this way !!!");
        }
        return s.contains(result);
    });
    if (!seen) return ::testing::AssertionFailure() << key << " gave no " << result << s.dump();
    s.keys("Enter");
    if (!s.waitGone(result)) return ::testing::AssertionFailure() << result << " stayed";
    return ::testing::AssertionSuccess();
}

class PpdevSessions : public ::testing::Test {
  protected:
    void SetUp() override { TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here"); }
};

TEST_F(PpdevSessions, ProgramAndVerifyRunThroughTheParportDriver) {
    Session s("ppdev");
    onShimPort(s);
    s.copyFixture("f84a.hex");
    writeFile(s.path("f84a.hex"), readFile(s.path("f84a.hex")) + ";PIC16F84A\r\n");
    ASSERT_TRUE(s.start("f84a.hex"));
    ASSERT_TRUE(s.waitFor("PIC16F84A", 1)) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_FALSE(s.contains("Simulated programmer")) << s.dump();

    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem and DataMem are OK"));
    s.keys("F10");
    int status = -1;
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 0);

    // One exclusive claim, released at the end; no ioctl the driver would refuse; the lines left
    // idle; the words in the part, written without a timing rule broken.
    const std::string report = readFile(s.path("port.txt"));
    for (const char* line : {"opens=1 claims=1 exclusive_claims=1 releases=1 closed_claimed=0\n",
                             "refusals=0 first_refusal=\n", "data=03 ", "broken_rules=0\n",
                             "program=1683 0186 1283 0A86 2803 3FFF"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
}

TEST_F(PpdevSessions, APortAnotherProgramHoldsIsNamedAsTheCause) {
    const std::string cause = "/dev/parport0 is in use by another program";
    {
        Session s("ppdev-held");
        onShimPort(s, "ENXIO");
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.waitFor(cause)) << s.dump();
        // The cause stands on the line below the message.
        const auto rows = s.screen();
        std::size_t row = 0;
        while (row + 1 < rows.size() && rows[row].find("Bad LPT Port Addres") == std::string::npos)
            ++row;
        ASSERT_LT(row + 1, rows.size()) << s.dump();
        EXPECT_NE(rows[row + 1].find(cause), std::string::npos) << s.dump();
    }
    for (const char* answer : {"EBUSY", "ENXIO"}) {
        SCOPED_TRACE(answer);
        Session s("ppdev-batch");
        onShimPort(s, answer);
        std::string env;
        for (const auto& [key, value] : s.environment) env += key + "=" + shellQuote(value) + " ";
        const auto run = runCommand("cd " + shellQuote(s.folder().string()) + " && env " + env +
                                    "./tolmak --device PIC16F84A --blank-check");
        EXPECT_EQ(run.status, 3) << run.output;
        EXPECT_NE(run.output.find("Bad LPT Port Addres"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(cause), std::string::npos) << run.output;
    }
}

// The signal handler's one ioctl reaches the port: the lines go idle before the program ends.
TEST_F(PpdevSessions, ASignalWhileProgrammingLeavesTheLinesIdle) {
    Session s("ppdev-signal");
    onShimPort(s);
    s.environment["TOLMAK_TEST_PPDEV_LINES"] = s.path("lines.txt").string();
    s.environment["TOLMAK_TEST_PPDEV_TERM_AFTER"] = "10";
    s.copyFixture("f84a.hex");
    std::string env;
    for (const auto& [key, value] : s.environment) env += key + "=" + shellQuote(value) + " ";
    const auto run = runCommand("cd " + shellQuote(s.folder().string()) + " && env " + env +
                                "./tolmak --device PIC16F84A --quiet --program f84a.hex;"
                                " echo status=$?");
    EXPECT_NE(run.output.find("status=143"), std::string::npos) << run.output;  // 128 + SIGTERM
    // The board's report: the lines idle now, then what they were when the signal came, and no
    // broken rule.
    const std::string lines = readFile(s.path("lines.txt"));
    EXPECT_EQ(lines.rfind("data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\nsignal: data=", 0), 0u) << lines;
    EXPECT_EQ(lines.find("broken:"), std::string::npos) << lines;
    EXPECT_FALSE(fs::exists(s.path("port.txt")));  // ended by the signal, the port never closed
}

}  // namespace
}  // namespace tolmak::e2e

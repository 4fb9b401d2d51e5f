// The full-screen program when another bench holds SN.INI: Program waits, says so in its
// progress box and takes no number meanwhile; once the lock is let go it programs the part with
// the next number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "session.h"

namespace tolmak::e2e {
namespace {

TEST(SerialWait, ProgramWaitsForAnotherBenchsLockAndSaysSo) {
    TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here");
    Session s("serial-wait");
    s.copyFixture("f84a.hex");
    writeFile(s.path("f84a.hex"), readFile(s.path("f84a.hex")) + ";PIC16F84A\r\n");
    const std::string serial = "SerialNumber= 7 \r\nStartLocation= 16 \r\nLenght= 2 \r\n";
    writeFile(s.path("SN.INI"), serial);
    const int held = open(s.path("SN.INI.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(s.start("f84a.hex"));
    ASSERT_TRUE(s.waitFor("PIC16F84A", 1)) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    s.keys("F4");
    // The insert picture first, answered with Continue.
    ASSERT_TRUE(s.waitUntil([&] {
        return s.contains("Insert PIC this way !!!") || s.contains("Waiting for SN.INI");
    })) << s.dump();
    if (s.contains("Insert PIC this way !!!")) s.keys("Enter");
    // It stays while the lock is held.
    ASSERT_TRUE(s.waitFor("Waiting for SN.INI")) << s.dump();
    EXPECT_EQ(readFile(s.path("SN.INI")), serial) << "a number was taken unlocked";

    flock(held, LOCK_UN);
    close(held);
    ASSERT_TRUE(s.waitFor("Total time")) << s.dump();
    EXPECT_FALSE(s.contains("Waiting for SN.INI")) << s.dump();
    EXPECT_EQ(readFile(s.path("SN.INI")),
              "SerialNumber= 8 \r\nStartLocation= 16 \r\nLenght= 2 \r\n");
    s.keys("Enter");
    // The image holds the next number, ready for the next part.
    EXPECT_TRUE(s.waitFor("0010: 3408 3400 3FFF")) << s.dump();
}

}  // namespace
}  // namespace tolmak::e2e

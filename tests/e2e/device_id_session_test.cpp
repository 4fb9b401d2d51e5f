// The chip's device ID in a user's session of the real program: File, Detect Device makes the
// part in the socket current, and a command for another device asks first (Cancel or Continue).
// The socket holds a PIC16F84A whatever device is chosen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "session.h"
#include "tests/device_id_catalogue.h"

namespace {

using tolmak::e2e::readFile;
using tolmak::e2e::Session;
using tolmak::e2e::writeFile;

constexpr auto kWait = std::chrono::seconds(10);
constexpr const char* kWarning = "the socket answers as PIC16F84A";

class DeviceIdSession : public ::testing::Test {
  protected:
    void SetUp() override {
        TOLMAK_REQUIRE(tolmak::e2e::tmuxAvailable(), "tmux cannot run here");
        session_.timeout = kWait;
        const auto catalogue = session_.path("DEVICE.INI");
        writeFile(catalogue,
                  tolmak::testing::withDeviceIds(readFile(catalogue),
                                                 {{"PIC16F84A", "0560"}, {"PIC16F877", "09A0"}}));
        session_.environment["TOLMAK_LPT1"] = "sim:PIC16F84A,virtual";
        ASSERT_TRUE(session_.start());
        ASSERT_TRUE(session_.waitFor("F10 Exit")) << session_.dump();
    }
    // The chooser's number of a device: its place among the device lines of DEVICE.INI.
    int deviceNumber(const std::string& name) const {
        std::ifstream in(session_.path("DEVICE.INI"));
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && (line[0] == ';' || line[0] == 'F')) continue;
            if (line.compare(0, name.size() + 1, name + " ") == 0) return number;
            ++number;
        }
        return -1;
    }

    Session session_{"device-id"};
};

TEST_F(DeviceIdSession, DetectDeviceThenTheWarningCancelsOrContinues) {
    const Session& t = session_;
    t.keys("M-f d");
    ASSERT_TRUE(t.waitFor("Detected PIC16F84A")) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor("PIC16F84A", 1)) << t.dump();

    const int number = deviceNumber("PIC16F877");
    ASSERT_GE(number, 0);
    t.keys("F3");
    ASSERT_TRUE(t.waitFor("Device:")) << t.dump();
    t.keys(std::to_string(number) + " Enter");
    ASSERT_TRUE(t.waitFor("PIC16F877 ", 1)) << t.dump();

    // Cancel, which Enter takes: the blank check does not run.
    t.keys("F7");
    ASSERT_TRUE(t.waitFor("Insert PIC this way")) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor(kWarning)) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitGone(kWarning)) << t.dump();
    EXPECT_FALSE(t.contains("Device Blank")) << t.dump();

    // Continue, chosen by moving to it: it runs on the part in the socket.
    t.keys("F7");
    ASSERT_TRUE(t.waitFor("Insert PIC this way")) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor(kWarning)) << t.dump();
    t.keys("Tab Enter");
    ASSERT_TRUE(t.waitFor("Device Blank")) << t.dump();
    t.keys("Enter F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
}

}  // namespace

// The real program in a real terminal: build/tolmak runs in a detached tmux session of 80 x 25
// in a folder of its own (a copy of the program and of DEVICE.INI, so the settings file written
// is not the build folder's), with a program assembled by gpasm on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "session.h"

namespace {

namespace fs = std::filesystem;
using tolmak::e2e::readFile;
using tolmak::e2e::Session;

constexpr auto kWait = std::chrono::seconds(10);

constexpr const char* kBlink = R"(        processor 16f84
        __config 0x3FF1
        org 0
        goto start
        org 5
start   bsf 3,5
        clrf 6
        bcf 3,5
loop    incf 6,f
        goto loop
        org 0x2100
        de 1,2,3
        end
)";

class MainScreenE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        TOLMAK_REQUIRE(tolmak::e2e::tmuxAvailable(), "tmux cannot run here");
        TOLMAK_REQUIRE(std::system("command -v gpasm >/dev/null 2>&1") == 0, "no gpasm");
        session_.timeout = kWait;
        std::ofstream(session_.path("blink.asm")) << kBlink;
        const std::string assemble = "cd " + tolmak::e2e::shellQuote(session_.folder().string()) +
                                     " && gpasm -p p16f84 blink.asm >/dev/null 2>&1 && "
                                     "mv blink.hex BLINK.HEX";
        ASSERT_EQ(std::system(assemble.c_str()), 0);
        ASSERT_TRUE(session_.start("BLINK.HEX"));
        ASSERT_TRUE(session_.waitFor("CkSum:")) << session_.dump();
    }
    // The chooser's number of a device: its place among the device lines of DEVICE.INI.
    int deviceNumber(const std::string& name) const {
        std::ifstream in(session_.path("DEVICE.INI"));
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && (line[0] == ';' || line[0] == 'F')) continue;
            if (line.compare(0, name.size() + 1, name + " ") == 0) return number;
            ++number;
        }
        return -1;
    }
    fs::path settingsFile() const {
        for (const auto& entry : fs::directory_iterator(session_.folder())) {
            const std::string name = entry.path().filename().string();
            if (name != "DEVICE.INI" && name.size() > 4 && name.substr(name.size() - 4) == ".INI")
                return entry.path();
        }
        return {};
    }
    Session session_{"main"};
};

TEST_F(MainScreenE2E, ViewsMenusEditingClearReloadAboutAndExit) {
    const Session& t = session_;
    EXPECT_TRUE(t.waitFor("TOLMAK Programmer for PIC16Xxx", 1)) << t.dump();
    EXPECT_TRUE(t.waitFor("PIC16C84", 1)) << t.dump();
    EXPECT_TRUE(t.waitFor("Simulated programmer", 25)) << t.dump();
    EXPECT_TRUE(t.waitFor(" BLINK.HEX ", 3)) << t.dump();
    EXPECT_TRUE(t.waitFor("0000: 2805 3FFF 3FFF 3FFF 3FFF 1683 0186 1283", 4)) << t.dump();
    EXPECT_TRUE(t.waitFor("0008: 0A86 2808 3FFF", 5)) << t.dump();
    EXPECT_TRUE(t.waitFor("00: 01 02 03 FF", 18)) << t.dump();
    // 3FF1 with the bits of 3FE0, the six words and 1018 blank words of 3FFF.
    EXPECT_TRUE(t.waitFor("CkSum: 4116", 9)) << t.dump();
    EXPECT_TRUE(t.waitFor("F9 Erase", 21)) << t.dump();

    // PgDn and the arrows page the program view.
    t.keys("NPage");
    ASSERT_TRUE(t.waitFor("0058: ", 4)) << t.dump();
    t.keys("Down");
    ASSERT_TRUE(t.waitFor("00B0: ", 4)) << t.dump();
    t.keys("PPage Up");
    ASSERT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();

    // Alt+F opens File; the arrows move in it and do not page; Esc closes it.
    t.keys("M-f");
    ASSERT_TRUE(t.waitFor("Open Program", 3)) << t.dump();
    t.keys("Down Down");
    t.keys("Escape");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Open Program", 3); })) << t.dump();
    EXPECT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();

    // Ctrl+Space makes the bar active; Enter opens File; Edit Program edits a word.
    t.keys("C-Space Enter");
    ASSERT_TRUE(t.waitFor("Edit Program", 8)) << t.dump();
    t.keys("Down Down Down Down Enter");
    ASSERT_TRUE(t.waitFor("Address:")) << t.dump();
    t.keys("00A Tab 1234 Enter");
    ASSERT_TRUE(t.waitFor("00B")) << t.dump();
    t.keys("Escape");
    ASSERT_TRUE(t.waitFor("0008: 0A86 2808 1234", 5)) << t.dump();

    // F11 clears the image; F12 loads the file again.
    t.keys("F11");
    ASSERT_TRUE(t.waitFor("0000: 3FFF 3FFF", 4)) << t.dump();
    EXPECT_TRUE(t.waitFor(" PROGRAM DATA ", 3)) << t.dump();
    t.keys("F12");
    ASSERT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();
    EXPECT_TRUE(t.waitFor(" BLINK.HEX ", 3)) << t.dump();

    // About opens and closes.
    t.keys("M-f a");
    ASSERT_TRUE(t.waitFor("Release 3.63 - January 2000")) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Release 3.63"); })) << t.dump();

    // F10 ends the program: the settings written, the terminal as it was.
    t.keys("F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_TRUE(t.waitFor("terminal modes kept")) << t.dump();
    EXPECT_FALSE(t.contains("TOLMAK Programmer")) << t.dump();
    const fs::path settings = settingsFile();
    ASSERT_FALSE(settings.empty());
    EXPECT_NE(readFile(settings).find("LastUsedProgFile=BLINK"), std::string::npos)
        << readFile(settings);
}

// The dialogs reached through their keys and menus: the device by its number (F3), a fuse (F2),
// a file from a folder of several (F1), a save under a typed name, and a setting kept across runs.
TEST_F(MainScreenE2E, DialogsThroughKeysAndMenus) {
    const Session& t = session_;
    const int number = deviceNumber("PIC16F877");
    ASSERT_GE(number, 0);
    EXPECT_FALSE(t.contains("BOD:")) << t.dump();
    t.keys("F3");
    ASSERT_TRUE(t.waitFor("Device:")) << t.dump();
    t.keys(std::to_string(number) + " Enter");
    ASSERT_TRUE(t.waitFor("PIC16F877", 1)) << t.dump();
    ASSERT_TRUE(t.waitFor("BOD:")) << t.dump();
    EXPECT_TRUE(t.waitFor("WDT:   On")) << t.dump();

    // F2: the first hardware box is the watchdog.
    t.keys("F2");
    ASSERT_TRUE(t.waitFor("Watchdog Timer")) << t.dump();
    t.keys("Tab Space Enter");
    ASSERT_TRUE(t.waitFor("WDT:   Off")) << t.dump();

    // F1: the list of the folder's HEX files, sorted by character code.
    fs::copy_file(session_.path("BLINK.HEX"), session_.path("second.hex"));
    fs::copy_file(session_.path("BLINK.HEX"), session_.path("Third.HEX"));
    t.keys("F1");
    ASSERT_TRUE(t.waitFor("Open Program File")) << t.dump();
    EXPECT_TRUE(t.waitFor("BLINK.HEX", 6)) << t.dump();
    EXPECT_TRUE(t.waitFor("Third.HEX", 7)) << t.dump();
    EXPECT_TRUE(t.waitFor("second.hex", 8)) << t.dump();
    t.keys("Down Down Enter");
    ASSERT_TRUE(t.waitUntil([&] {
        return t.contains("second.hex", 3) || t.contains("SECOND.HEX", 3);
    })) << t.dump();
    EXPECT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();

    // File > Save Program: the name typed in front of the offered extension.
    t.keys("M-f s");
    ASSERT_TRUE(t.waitFor("Save Program File")) << t.dump();
    EXPECT_TRUE(t.waitFor("File: .hex")) << t.dump();
    t.keys("saved Enter");
    ASSERT_TRUE(t.waitUntil([&] { return fs::exists(session_.path("saved.hex")); })) << t.dump();
    EXPECT_NE(readFile(session_.path("saved.hex")).find(":080000000528FF3FFF3FFF3F11"),
              std::string::npos)
        << readFile(session_.path("saved.hex"));

    // Settings > Other: Verify off, kept through Exit and a new start.
    t.keys("M-s o");
    ASSERT_TRUE(t.waitFor("Verify [ON|OFF]")) << t.dump();
    t.keys("Tab Down Down Down Down Space Enter");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Verify [ON|OFF]"); })) << t.dump();
    t.keys("F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_NE(readFile(settingsFile()).find("AutoVerify=Off"), std::string::npos);
    t.stop();
    ASSERT_TRUE(session_.start());
    ASSERT_TRUE(t.waitFor("F10 Exit")) << t.dump();
    EXPECT_TRUE(t.waitFor("PIC16F877", 1)) << t.dump();
    t.keys("M-s o");
    ASSERT_TRUE(t.waitFor("Verify [ON|OFF]")) << t.dump();
    EXPECT_TRUE(t.waitFor("( ) Verify [ON|OFF]")) << t.dump();
    EXPECT_FALSE(t.contains("( ) Save On Exit")) << t.dump();
    t.keys("Escape F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
}

}  // namespace

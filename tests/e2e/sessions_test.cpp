// Users' sessions of the whole program on the simulated programmer: the real build/tolmak in
// tmux at 80 x 25, each in a fresh folder, driven by keys and read from the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "session.h"
#include "session_steps.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

class Sessions : public SessionSteps {};

TEST_F(Sessions, EepromPartIsBlankCheckedProgrammedVerifiedAndReadBack) {
    Session s("f84a");
    copyProgramFor(s, "f84a.hex", "PIC16F84A");
    startOn(s, "f84a.hex", "PIC16F84A");
    EXPECT_TRUE(s.waitFor("0000: 1683 0186 1283 0A86 2803 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: 12 34 56 FF 00 A5 FF")) << s.dump();

    ASSERT_TRUE(command(s, "F7", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(close(s, "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem and DataMem are OK"));
    ASSERT_TRUE(close(s, "ProgMem and DataMem are OK"));
    ASSERT_TRUE(command(s, "F7", "Device not Blank"));
    ASSERT_TRUE(close(s, "Device not Blank"));

    clearAndReadBack(s, "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF");
    EXPECT_TRUE(s.waitFor("0000: 1683 0186 1283 0A86 2803 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: 12 34 56 FF 00 A5 FF FF")) << s.dump();
    EXPECT_TRUE(s.waitFor("Osc:   XT")) << s.dump();
    EXPECT_TRUE(s.waitFor("WDT:   Off")) << s.dump();

    const fs::path saved = saveProgramAs(s, "back");
    // The ID words go to the part only with "Program ID" on (off by default): the read-back file
    // holds blank ones, and the rest matches the original.
    EXPECT_TRUE(sameDataAs(s.path("f84a.hex"), saved, "0x4000 0x4008"));
    EXPECT_NE(readFile(saved).find(":08400000FF3FFF3FFF3FFF3FC0"), std::string::npos);

    // Erase, with the blank check after it that the default settings ask for; the image still
    // holds the program, so what the read brings is the erased part.
    ASSERT_TRUE(command(s, "F9", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    readBack(s);
    EXPECT_TRUE(s.waitFor("0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: FF FF FF FF FF FF FF FF")) << s.dump();
}

TEST_F(Sessions, TwelveBitPartKeepsItsFactoryCalibration) {
    Session s("c508");
    copyProgramFor(s, "c508.hex", "PIC12C508");
    startOn(s, "c508.hex", "PIC12C508");
    const auto lastRow = [&] {
        for (int i = 0; i < 7; ++i) s.keys("NPage");
        return s.waitFor("01F8:");
    };
    // The factory value in the last word of the fresh part, as read before programming.
    clearAndReadBack(s, "0000: FFF FFF");
    ASSERT_TRUE(lastRow()) << s.dump();
    std::smatch found;
    const std::string before = s.line(14);
    ASSERT_TRUE(std::regex_search(before, found, std::regex("01F8: (?:FFF ){7}(C[0-9A-F]{2})")))
        << s.dump();
    const std::string calibration = found[1];

    s.keys("F12");  // reload the program file; the view keeps its place
    for (int i = 0; i < 7; ++i) s.keys("PPage");
    ASSERT_TRUE(s.waitFor("0000: 025 C3E 006 2A6 A03 FFF")) << s.dump();
    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(close(s, "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem is OK"));
    ASSERT_TRUE(close(s, "ProgMem is OK"));
    clearAndReadBack(s, "0000: FFF FFF");
    EXPECT_TRUE(s.waitFor("0000: 025 C3E 006 2A6 A03 FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("Osc:   IntRC")) << s.dump();
    ASSERT_TRUE(lastRow()) << s.dump();
    EXPECT_TRUE(s.waitFor("01F8: FFF FFF FFF FFF FFF FFF FFF " + calibration)) << s.dump();
    EXPECT_TRUE(sameDataAs(s.path("c508.hex"), saveProgramAs(s, "back")));
}

TEST_F(Sessions, EpromPartIsProgrammedAndVerified) {
    Session s("c621");
    copyProgramFor(s, "c621.hex", "PIC16C621");
    startOn(s, "c621.hex", "PIC16C621");
    ASSERT_TRUE(command(s, "F7", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(close(s, "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem is OK"));
    ASSERT_TRUE(close(s, "ProgMem is OK"));
    clearAndReadBack(s, "0000: 3FFF 3FFF");
    EXPECT_TRUE(s.waitFor("0000: 1683 0186 1283 0A86 2803 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("Osc:   XT")) << s.dump();
    EXPECT_TRUE(sameDataAs(s.path("c621.hex"), saveProgramAs(s, "back")));
    // An EPROM part has no erase: F9 does nothing at all. The key after it is taken once F9 is
    // done with, so the view paged shows that F9 opened nothing.
    s.keys("F9");
    s.keys("NPage");
    ASSERT_TRUE(s.waitUntil([&] { return !s.contains("0000: ", 4); })) << s.dump();
    EXPECT_FALSE(s.contains("Erasing") || s.contains("Info")) << s.dump();
}

TEST_F(Sessions, FusesChangedInTheEditorAreProgrammedAlone) {
    Session s("fuses");
    copyProgramFor(s, "f84a.hex", "PIC16F84A");
    startOn(s, "f84a.hex", "PIC16F84A");
    s.keys("F2");
    ASSERT_TRUE(s.waitFor("Watchdog Timer")) << s.dump();
    s.keys("Tab Space");  // the hardware group: the watchdog on
    ASSERT_TRUE(s.waitFor("(♦) Watchdog Timer")) << s.dump();
    ASSERT_TRUE(close(s, "Watchdog Timer"));
    ASSERT_TRUE(s.waitFor("WDT:   On")) << s.dump();
    ASSERT_TRUE(startCommand(s, "F8"));

    // Only the configuration word went to the part: its program memory is still blank. The
    // clear is taken once P.Fuses has ended; a failure box would hold it.
    clearAndReadBack(s, "0000: 3FFF 3FFF");
    EXPECT_FALSE(s.contains("Fuse Failure")) << s.dump();
    ASSERT_TRUE(s.waitFor("WDT:   On")) << s.dump();
    EXPECT_TRUE(s.waitFor("Osc:   XT")) << s.dump();
    EXPECT_TRUE(s.waitFor("0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: FF FF FF FF FF FF FF FF")) << s.dump();
}

TEST_F(Sessions, SerialNumbersGoIntoThePartsProgrammedInARow) {
    Session s("serial");
    copyProgramFor(s, "f84a.hex", "PIC16F84A");
    writeFile(s.path("SN.INI"), "SerialNumber= 255 \r\nStartLocation= 16 \r\nLenght= 2 \r\n");
    startOn(s, "f84a.hex", "PIC16F84A");
    // Each Program writes the number as RETLW words, low byte first, then raises it by one.
    const char* const expected[] = {"0010: 34FF 3400 3FFF", "0010: 3400 3401 3FFF",
                                    "0010: 3401 3401 3FFF"};
    // A fresh blank part for each: the simulator puts one into its socket when a device command
    // finds another device chosen than the part it holds. So a blank check on a PIC16F84 comes
    // between, then the PIC16F84A again and its program file reloaded (F12).
    const auto choose = [&](const char* number, const char* name) {
        s.keys("F3");
        ASSERT_TRUE(s.waitFor("Device:")) << s.dump();
        s.keys(std::string(number) + " Enter");
        ASSERT_TRUE(s.waitFor(std::string(name) + " ", 1)) << s.dump();
    };
    const auto nextPart = [&] {
        choose("2", "PIC16F84");
        ASSERT_TRUE(command(s, "F7", "Device Blank "));
        ASSERT_TRUE(close(s, "Device Blank "));
        choose("3", "PIC16F84A");
        s.keys("F12");
        ASSERT_TRUE(s.waitFor("0000: 1683 0186 1283 0A86 2803 3FFF")) << s.dump();
        ASSERT_TRUE(command(s, "F7", "Device Blank "));
        ASSERT_TRUE(close(s, "Device Blank "));
    };
    int number = 255;
    for (const char* words : expected) {
        if (number > 255) nextPart();
        ASSERT_TRUE(command(s, "F4", "Total time")) << number;
        ASSERT_TRUE(close(s, "Total time"));
        ++number;
        // The number is stored after the "Total time" box closes: wait for the file to have it.
        const std::string stored = "SerialNumber= " + std::to_string(number) + " ";
        EXPECT_TRUE(s.waitUntil([&] {
            return readFile(s.path("SN.INI")).find(stored) != std::string::npos;
        })) << readFile(s.path("SN.INI"));
        clearAndReadBack(s, "0000: 3FFF 3FFF");
        EXPECT_TRUE(s.waitFor(words)) << s.dump();
        EXPECT_TRUE(s.waitFor("0000: 1683 0186 1283 0A86 2803 3FFF")) << s.dump();
    }
}

TEST_F(Sessions, PartThisProgrammerCannotProgramIsRefused) {
    Session s("family3");
    copyProgramFor(s, "c508.hex", "PIC16C54");
    startOn(s, "c508.hex", "PIC16C54");
    for (const char* key : {"F4", "F6"}) {
        ASSERT_TRUE(command(s, key, "Sorry, for this device")) << key;
        EXPECT_TRUE(s.waitFor("QUORAN")) << s.dump();
        EXPECT_TRUE(s.waitFor("hardware must be used.")) << s.dump();
        ASSERT_TRUE(close(s, "Sorry, for this device", "Escape"));
    }
}

TEST_F(Sessions, SettingsChangedInTheDialogsAreKeptForTheNextRun) {
    Session s("settings");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    s.keys("M-s");
    ASSERT_TRUE(s.waitFor("Hardware")) << s.dump();
    s.keys("o");
    ASSERT_TRUE(s.waitFor("Program ID [ON|OFF]")) << s.dump();
    EXPECT_TRUE(s.waitFor("( ) Program ID")) << s.dump();
    // The second group, five down to Program ID, marked; OK.
    s.keys("Tab Down Down Down Down Down Space");
    ASSERT_TRUE(s.waitFor("(♦) Program ID")) << s.dump();
    ASSERT_TRUE(close(s, "Other Settings"));
    s.keys("F10");
    int status = -1;
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(s.terminalModesKept()) << s.dump();
    EXPECT_NE(readFile(s.path("TOLMAK.INI")).find("ProgramID=On\r\n"), std::string::npos);

    Session again("settings-again");
    fs::copy_file(s.path("TOLMAK.INI"), again.path("TOLMAK.INI"));
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.waitFor("F10 Exit")) << again.dump();
    again.keys("M-s");
    ASSERT_TRUE(again.waitFor("Hardware")) << again.dump();
    again.keys("o");
    ASSERT_TRUE(again.waitFor("Program ID [ON|OFF]")) << again.dump();
    EXPECT_TRUE(again.contains("(♦) Program ID")) << again.dump();
}

// One failure of each kind the program reports, brought about by a fault of the simulated
// programmer; each leaves the program on its main screen, ready for the next command.
TEST_F(Sessions, EveryKindOfFailureIsReported) {
    struct Case {
        const char* name;
        const char* port;  // TOLMAK_LPT1
        bool blankImage;   // F11 before the command
        const char* key;
        std::vector<std::string> shown;
        const char* closeKey;
    };
    const Case cases[] = {
        {"program", "sim,virtual,weak=2", false, "F4", {"Programming Failed ", "2 1283"}, "Escape"},
        {"verify", "sim,virtual,flip=3", true, "F5", {"Errors", "003 3FFF 3FFE"}, "Enter"},
        {"fuses", "sim,virtual,fusefail", false, "F8", {"Fuse Failure ", "0x3FF1"}, "Enter"},
        {"hardware",
         "sim,virtual,stuck=low",
         false,
         "F7",
         {"Hardware Fault", "Check power, connections and port!"},
         "Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("failure-") + c.name);
        s.environment["TOLMAK_LPT1"] = c.port;
        copyProgramFor(s, "f84a.hex", "PIC16F84A");
        startOn(s, "f84a.hex", "PIC16F84A");
        if (c.blankImage) {
            s.keys("F11");
            ASSERT_TRUE(s.waitFor("0000: 3FFF 3FFF 3FFF 3FFF 3FFF")) << s.dump();
        }
        ASSERT_TRUE(command(s, c.key, c.shown.front()));
        for (const auto& text : c.shown) EXPECT_TRUE(s.waitFor(text)) << text << "\n" << s.dump();
        EXPECT_FALSE(s.contains("Total time")) << s.dump();
        ASSERT_TRUE(close(s, c.shown.front(), c.closeKey));
        EXPECT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    }
}

// On the real clock on purpose: the signal comes while a command really runs. It is sent once
// the simulated programmer's report shows the programming voltage on (the report is written at
// each switch of the supply or a programming voltage), so programming has begun.
TEST_F(Sessions, SignalDuringProgrammingLeavesTheLinesIdleAndPutsTheTerminalBack) {
    struct Case {
        const char* name;
        int signal;  // 0: Ctrl+C typed at the terminal
    };
    for (const Case c : {Case{"ctrl-c", 0}, Case{"term", SIGTERM}, Case{"hup", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        Session s(std::string("signal-") + c.name);
        s.environment["TOLMAK_LPT1"] = "sim";
        copyProgramFor(s, "f84a.hex", "PIC16F84A");
        startOn(s, "f84a.hex", "PIC16F84A");
        ASSERT_TRUE(startCommand(s, "F4"));
        ASSERT_TRUE(s.waitUntil([&] { return readFile(s.simReport()).find(" vpp=1 ") == 13; }))
            << readFile(s.simReport()) << s.dump();
        if (c.signal == 0) {
            s.keys("C-c");
        } else {
            const int pid = s.programPid();
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(pid, c.signal), 0);
        }
        int status = -1;
        ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
        EXPECT_EQ(status, 128 + (c.signal == 0 ? SIGINT : c.signal));
        EXPECT_TRUE(s.terminalModesKept()) << s.dump();
        EXPECT_FALSE(s.contains("F10 Exit")) << s.dump();
        // The simulated programmer's last line states: every line idle, no supply on the part;
        // and the lines as the signal found them.
        const std::string report = readFile(s.simReport());
        EXPECT_EQ(report.rfind("data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\nsignal: ", 0), 0u)
            << report;
    }
}

}  // namespace
}  // namespace tolmak::e2e

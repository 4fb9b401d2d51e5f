// Users' sessions of the whole program on the simulated programmer: the real build/tolmak in
// tmux at 80 x 25, each in a fresh folder, driven by keys and read from the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "session.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

// A fixture of the build with the device-name line that TOLMAK puts at the end of a program
// file, so that loading it makes that device current.
void copyProgramFor(Session& s, const std::string& fixture, const std::string& device) {
    s.copyFixture(fixture);
    writeFile(s.path(fixture), readFile(s.path(fixture)) + ";" + device + "\r\n");
}

// srec_cmp over the address ranges the original file holds (srec_info lists them), with the
// device-name line of the saved file left out: the saved file may add blank words around them.
::testing::AssertionResult sameDataAs(const fs::path& original, const fs::path& saved,
                                      const std::string& excluded = "") {
    std::string kept;
    std::istringstream lines(readFile(saved));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with(";")) kept += line + "\n";
    const fs::path plain = saved.string() + ".plain";
    writeFile(plain, kept);
    const auto info = runCommand("srec_info " + shellQuote(original.string()) + " -intel");
    std::string crop;
    const std::regex range("([0-9A-F]{4,8}) - ([0-9A-F]{4,8})");
    for (std::sregex_iterator it(info.output.begin(), info.output.end(), range), end; it != end;
         ++it) {
        crop += " 0x" + (*it)[1].str() + " " +
                std::to_string(std::stoul((*it)[2].str(), nullptr, 16) + 1);
    }
    if (crop.empty()) return ::testing::AssertionFailure() << "no ranges: " << info.output;
    const std::string exclude = excluded.empty() ? "" : " -exclude " + excluded;
    const auto compared =
        runCommand("srec_cmp " + shellQuote(original.string()) + " -intel" + exclude + " " +
                   shellQuote(plain.string()) + " -intel -crop" + crop + exclude);
    if (compared.status != 0)
        return ::testing::AssertionFailure() << compared.output << "\n" << readFile(saved);
    return ::testing::AssertionSuccess();
}

class Sessions : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux cannot run here";
    }

    // Starts the program on a program file and waits for its main screen with the device named.
    void startOn(Session& s, const std::string& file, const std::string& device) {
        ASSERT_TRUE(s.start(file)) << "tmux did not start";
        ASSERT_TRUE(s.waitFor(device, 1)) << s.dump();
        ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    }

    // The insert picture that precedes a device command, answered with Continue, once.
    static bool insertPictureShown(const Session& s) {
        return s.contains("Insert PIC this way !!!") || s.contains("Use an adaptor !!!");
    }
    // Presses the key of a device command and waits until the state is reached, taking the
    // insert picture with Continue on the way where it is shown.
    static ::testing::AssertionResult command(Session& s, const std::string& key,
                                              const std::function<bool()>& reached,
                                              const std::string& what) {
        s.keys(key);
        const bool seen = s.waitUntil([&] {
            if (insertPictureShown(s)) {
                s.keys("Enter");
                s.waitUntil([&] { return !insertPictureShown(s); });
            }
            return reached();
        });
        if (!seen)
            return ::testing::AssertionFailure() << key << " gave no " << what << "\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // The same, up to the box that shows the command's result.
    static ::testing::AssertionResult command(Session& s, const std::string& key,
                                              const std::string& result) {
        return command(
            s, key, [&] { return s.contains(result); }, result);
    }
    // Starts a device command and answers the insert picture; what the command does next is
    // left to the keys that follow (the program takes them once the command has ended).
    static ::testing::AssertionResult startCommand(Session& s, const std::string& key) {
        s.keys(key);
        if (!s.waitUntil([&] { return insertPictureShown(s); }))
            return ::testing::AssertionFailure() << key << " showed no insert picture\n"
                                                 << s.dump();
        s.keys("Enter");
        if (!s.waitUntil([&] { return !insertPictureShown(s); }))
            return ::testing::AssertionFailure() << "the insert picture stayed\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Closes the box on the screen with the key and waits until its text is gone.
    static ::testing::AssertionResult close(Session& s, const std::string& text,
                                            const std::string& key = "Enter") {
        s.keys(key);
        if (!s.waitGone(text))
            return ::testing::AssertionFailure() << text << " stayed\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Saves the image through File, Save Program under the name; the name field starts with the
    // extension (the settings' ProgramExtension, taken from the file loaded), the cursor before
    // it. Gives the saved file's path.
    static fs::path saveProgramAs(Session& s, const std::string& name) {
        s.keys("M-f");
        EXPECT_TRUE(s.waitFor("Save Program")) << s.dump();
        s.keys("s");
        EXPECT_TRUE(s.waitFor("Save Program File")) << s.dump();
        s.type(name);
        EXPECT_TRUE(close(s, "Save Program File"));
        fs::path saved;
        EXPECT_TRUE(s.waitUntil([&] {
            for (const auto& entry : fs::directory_iterator(s.folder()))
                if (entry.path().stem() == name && entry.path().extension() != ".plain")
                    saved = entry.path();
            return !saved.empty();
        })) << s.dump();
        return saved;
    }
    // Clears the image (F11), pages the program view away from its start and reads the part
    // back into the image (F6): the read is over when the view shows the first row again, as a
    // finished Read opens it at 0000.
    void clearAndReadBack(Session& s, const std::string& blankRow) {
        s.keys("F11");
        ASSERT_TRUE(s.waitFor(blankRow)) << s.dump();
        readBack(s);
    }
    void readBack(Session& s) {
        s.keys("NPage");
        ASSERT_TRUE(s.waitUntil([&] { return !s.contains("0000: ", 4); })) << s.dump();
        ASSERT_TRUE(command(
            s, "F6", [&] { return s.contains("0000: ", 4); }, "view at 0000"));
        ASSERT_TRUE(s.waitFor("PROGRAM DATA", 3)) << s.dump();
    }
};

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

// Users' sessions with the flash parts on the simulated programmer: a PIC12F675, whose factory
// oscillator calibration and bandgap bits must outlive Program and Erase whatever the program
// file holds there, and a PIC16F877A, written eight words at a time. Each part is chosen in the
// device chooser and its program file loaded through the file list, as a user does.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "session.h"
#include "session_steps.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

class FlashSessions : public SessionSteps {};

// The bits of the PIC16F877A's configuration word that the part implements (bit 12 and bits 5:4
// are not).
constexpr int kImplemented877A = 0x2FCF;

// The configuration word of a saved INHX8M program file (the record at 400Eh), -1 if none.
int savedConfigWord(const fs::path& file) {
    std::smatch found;
    const std::string text = readFile(file);
    if (!std::regex_search(text, found, std::regex(":02400E00([0-9A-F]{2})([0-9A-F]{2})")))
        return -1;
    return std::stoi(found[2].str() + found[1].str(), nullptr, 16);
}

// Waits until a row of the screen matches the pattern (the status panel's rows, whose spacing
// is the panel's own).
::testing::AssertionResult shows(Session& s, const std::string& pattern) {
    const std::regex wanted(pattern);
    const bool seen = s.waitUntil([&] {
        for (const std::string& row : s.screen())
            if (std::regex_search(row, wanted)) return true;
        return false;
    });
    if (!seen) return ::testing::AssertionFailure() << pattern << " not shown\n" << s.dump();
    return ::testing::AssertionSuccess();
}

// The program view paged to its last row of a part of that many words (the view stops there; a
// page is 11 rows of 8 words).
::testing::AssertionResult lastRowShown(Session& s, int words, const std::string& row) {
    std::string pages;
    for (int i = 0; i <= words / 88; ++i) pages += " NPage";
    s.keys(pages);
    if (!s.waitFor(row, 0))
        return ::testing::AssertionFailure() << row << " not shown\n" << s.dump();
    return ::testing::AssertionSuccess();
}

TEST_F(FlashSessions, Pic12F675KeepsItsCalibrationThroughProgramAndErase) {
    Session s("f675");
    s.copyFixture("f675.hex");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    ASSERT_TRUE(chooseDevice(s, "PIC12F675"));
    // The file fills the last word, and no Warning about it holds the load up: the part keeps its
    // own word whatever the file holds.
    ASSERT_TRUE(openOnlyProgramFile(s, "f675.hex"));
    EXPECT_TRUE(s.waitFor("0000: 1683 23FF 0090 0185 1283 0A85 2805 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: 75 12 F6 00 5A FF")) << s.dump();

    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(close(s, "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem and DataMem are OK"));
    ASSERT_TRUE(close(s, "ProgMem and DataMem are OK"));
    // The status panel shows the calibration the part kept, not the file's RETLW 12h.
    EXPECT_TRUE(shows(s, "OSC:? +3470 +BG:? +10"));

    // Read back: the program and data as loaded, and in the last word the part's own RETLW 70h
    // where the file held RETLW 12h.
    clearAndReadBack(s, "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF");
    EXPECT_TRUE(s.waitFor("0000: 1683 23FF 0090 0185 1283 0A85 2805 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: 75 12 F6 00 5A FF")) << s.dump();
    EXPECT_TRUE(shows(s, "Osc: +IntRC"));
    ASSERT_TRUE(lastRowShown(s, 1024, "03F8: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3470"));
    const fs::path saved = saveProgramAs(s, "back");
    // Everything but the calibration word, the configuration word (its bandgap bits are the
    // part's) and the ID words (programmed only with Program ID on) as in the file.
    EXPECT_TRUE(sameDataAs(s.path("f675.hex"), saved, "0x07FE 0x0800 0x4000 0x4010"));
    const int config = savedConfigWord(saved);
    EXPECT_EQ(config & 0x3000, 0x2000) << std::hex << config;  // the factory bandgap bits
    EXPECT_EQ(config & 0x01FF, 0x0194) << std::hex << config;  // the file's fuses

    // Erase, and the blank check after it: blank, the calibration aside; a read shows it kept.
    ASSERT_TRUE(command(s, "F9", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    readBack(s);
    EXPECT_TRUE(s.waitFor("0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: FF FF FF FF FF FF FF FF")) << s.dump();
    EXPECT_TRUE(shows(s, "OSC:? +3470 +BG:? +10"));
    ASSERT_TRUE(lastRowShown(s, 1024, "03F8: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3470"));
    const int erased = savedConfigWord(saveProgramAs(s, "erased"));
    EXPECT_EQ(erased & 0x3000, 0x2000) << std::hex << erased;
}

// A simulated PIC12F675 kept in a store whose last word and bandgap bits an erase took (a
// Program cut short), and a calibration journal that holds the part's values from before. F4 is
// refused with the saved value offered; Cancel stops, OK puts it in, bandgap bits too.
TEST_F(FlashSessions, ALostCalibrationIsOfferedFromTheJournal) {
    Session s("f675lost");
    s.copyFixture("f675.hex");
    std::string store = "PIC12F675\n3fff\n3fff 3fff 3fff 3fff\n400\n";
    for (int a = 0; a < 1024; ++a) store += std::string("3fff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n80\n";
    for (int a = 0; a < 128; ++a) store += std::string("ff") + (a % 16 == 15 ? "\n" : " ");
    store += "\n3fff 3fff\n";
    writeFile(s.path("part.txt"), store);
    fs::create_directories(s.path("state/tolmak"));
    writeFile(s.path("state/tolmak/calibration.log"),
              "2027-01-02T10:00:00Z device=PIC12F675 id=0FC0 osccal=3458 bg=01\r\n");
    s.environment["TOLMAK_SIM_STORE"] = s.path("part.txt").string();
    s.environment["XDG_STATE_HOME"] = s.path("state").string();
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    ASSERT_TRUE(chooseDevice(s, "PIC12F675"));
    ASSERT_TRUE(openOnlyProgramFile(s, "f675.hex"));

    const std::string offer = "saved 3458h BG 01 of 2027-01-02 10:00 UTC";
    ASSERT_TRUE(command(s, "F4", offer));
    EXPECT_TRUE(s.contains("Oscillator calibration lost:")) << s.dump();
    EXPECT_TRUE(s.contains("OK puts it in, Cancel stops")) << s.dump();
    s.keys("Tab");
    ASSERT_TRUE(close(s, offer, "Enter"));  // Cancel
    EXPECT_TRUE(shows(s, "OSC lost"));
    ASSERT_TRUE(command(s, "F4", offer));
    ASSERT_TRUE(close(s, offer, "Enter"));  // OK
    ASSERT_TRUE(s.waitFor("Total time")) << s.dump();
    ASSERT_TRUE(close(s, "Total time"));
    EXPECT_TRUE(shows(s, "OSC:? +3458 +BG:? +01"));
    readBack(s);
    ASSERT_TRUE(lastRowShown(s, 1024, "03F8: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3458"));
    const int config = savedConfigWord(saveProgramAs(s, "back"));
    EXPECT_EQ(config & 0x3000, 0x1000) << std::hex << config;
}

TEST_F(FlashSessions, Pic16F877AIsProgrammedVerifiedReadBackAndErased) {
    Session s("f877a");
    s.copyFixture("f877a.hex");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    ASSERT_TRUE(chooseDevice(s, "PIC16F877A"));
    ASSERT_TRUE(openOnlyProgramFile(s, "f877a.hex"));
    EXPECT_TRUE(s.waitFor("0000: 158A 120A 2805 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: C3 3C FF")) << s.dump();

    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(close(s, "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem and DataMem are OK"));
    ASSERT_TRUE(close(s, "ProgMem and DataMem are OK"));

    clearAndReadBack(s, "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF");
    EXPECT_TRUE(s.waitFor("0000: 158A 120A 2805 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: C3 3C FF")) << s.dump();
    EXPECT_TRUE(shows(s, "Osc: +HS"));
    // The blocks the file fills only in part (from 0805h, up to 1FFFh) came back whole, and
    // nothing else was written. The ID words go to the part only with Program ID on.
    const fs::path saved = saveProgramAs(s, "back");
    EXPECT_TRUE(sameDataAs(s.path("f877a.hex"), saved, "0x4000 0x4010"));
    // The configuration word as the file gave it, in the bits the part implements.
    const int config = savedConfigWord(saved);
    EXPECT_EQ(config & kImplemented877A, 0x3F32 & kImplemented877A) << std::hex << config;

    // Erase with the blank check after it, a blank check of its own, and the part read back.
    ASSERT_TRUE(command(s, "F9", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    ASSERT_TRUE(command(s, "F7", "Device Blank "));
    ASSERT_TRUE(close(s, "Device Blank "));
    readBack(s);
    EXPECT_TRUE(s.waitFor("0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF")) << s.dump();
    EXPECT_TRUE(s.waitFor("00: FF FF FF FF FF FF FF FF")) << s.dump();
    ASSERT_TRUE(lastRowShown(s, 8192, "1FF8: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF"));
}

}  // namespace
}  // namespace tolmak::e2e

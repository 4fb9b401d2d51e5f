#include <gtest/gtest.h>

#include <string>

#include "catalogue/device_descriptor.h"
#include "fullscreen/view_state.h"
#include "hex_test_support.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

using test::record;

const std::string kEnd = ":00000001FF";
const std::string kConfig84 = ":02400E00F13F80";  // 0x3FF1 at 0x2007

class HexOpenTest : public ::testing::Test {
  protected:
    int boxesWith(const std::string& line) const {
        int n = 0;
        for (const auto& box : shownMessages()) n += box.line1 == line || box.line2 == line;
        return n;
    }

    // Remembers the file as the settings file would: base name and extension upper-cased.
    void rememberProgramFile(const std::string& base, const std::string& extension) {
        gSettings.LastUsedProgFile = folder.file(base);
        gSettings.ProgramExtension = extension;
    }

    test::ProgramFolder folder;
};

TEST_F(HexOpenTest, NothingChosenChangesNothing) {
    resetBoxes();
    gImage.ProgramMemory[0] = 0x1234;
    gImage.DataMemory[0] = 0x42;
    gImage.ProgramTitle = "board.hex";
    gImage.DataTitle = "board.eep";
    gSettings.LastUsedProgFile = "";
    gSettings.LastUsedDataFile = "";
    OpenProgramFile(1);
    OpenDataFile(1);
    openProgramFileNamed("", 0);
    openProgramFileNamed(".hex", 0);
    openDataFileNamed(".hex", 0);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x1234);
    EXPECT_EQ(gImage.DataMemory[0], 0x42);
    EXPECT_EQ(gImage.ProgramTitle, "board.hex");
    EXPECT_EQ(gImage.DataTitle, "board.eep");
    EXPECT_TRUE(recordingFrontEnd().redraws.empty()) << "no view moves or is redrawn";
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(HexOpenTest, ARememberedUpperCaseNameOpensTheLowerCaseFile) {
    test::writeBytes(folder.path() / "board.hex", record(0x0000, 0x00, {0x85, 0x30}) + "\n" +
                                                      kConfig84 + "\n" + kEnd + "\n;PIC16C84\n");
    gImage.DataMemory[5] = 0x42;
    rememberProgramFile("BOARD", "HEX");
    OpenProgramFile(1);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x3085);
    EXPECT_EQ(gImage.ConfigWord, 0x3FF1);
    EXPECT_EQ(gImage.DataMemory[5], 0xFF) << "a program load blanks the whole image first";
    EXPECT_EQ(gImage.ProgramTitle, folder.file("BOARD.HEX"));
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("BOARD"));
    EXPECT_EQ(gSettings.ProgramExtension, "HEX");
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(HexOpenTest, AMissingOrEmptyProgramFileIsABadFileAndChangesNothing) {
    gImage.ProgramMemory[0] = 0x1234;
    gImage.ProgramTitle = "board.hex";
    rememberProgramFile("board", "hex");
    openProgramFileNamed(folder.file("missing.h16"), 0);
    EXPECT_EQ(boxesWith("Bad Hex file"), 1);
    EXPECT_EQ(shownMessages().back().mode, kModeEscOnly);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x1234);
    EXPECT_EQ(gImage.ProgramTitle, "board.hex");
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("board")) << "F12 still reloads board.hex";
    EXPECT_EQ(gSettings.ProgramExtension, "hex");

    shownMessages().clear();
    test::writeBytes(folder.path() / "empty.hex", "\r\n" + kEnd + "\r\n");
    openProgramFileNamed(folder.file("empty.hex"), 0);
    EXPECT_EQ(boxesWith("Bad Hex file"), 1) << "an empty first line";
    EXPECT_EQ(gImage.ProgramMemory[0], 0x1234);
    EXPECT_EQ(gImage.ProgramTitle, "board.hex");
}

// No line of a HEX file is longer than a record of 255 bytes (521 characters): a longer line
// anywhere, the device-name line after the end record included, makes the file bad before
// anything is placed, and it is read no further than the limit.
TEST_F(HexOpenTest, ALineLongerThanAnyRecordIsABadFile) {
    const std::string records =
        record(0x0000, 0x00, {0x85, 0x30}) + "\r\n" + kConfig84 + "\r\n" + kEnd + "\r\n";
    const struct {
        const char* name;
        std::string text;
        bool bad;
    } cases[] = {
        {"a last line of 521 characters", records + ";" + std::string(520, '-') + "\r\n", false},
        {"a last line of 522 characters", records + ";" + std::string(521, '-') + "\r\n", true},
        {"a first line of 522 characters", std::string(522, '0') + "\r\n" + records, true},
        {"one long line without a line end", ":" + std::string(3000000, '0'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownMessages().clear();
        gImage.ProgramMemory[0] = 0x1234;
        gImage.ProgramTitle = "board.hex";
        test::writeBytes(folder.path() / "long.hex", c.text);
        openProgramFileNamed(folder.file("long.hex"), 1);
        EXPECT_EQ(boxesWith("Bad Hex file"), c.bad ? 1 : 0);
        EXPECT_EQ(gImage.ProgramMemory[0], c.bad ? 0x1234 : 0x3085);
        EXPECT_EQ(gImage.ProgramTitle, c.bad ? "board.hex" : folder.file("long.hex"));
    }
}

TEST_F(HexOpenTest, TheExtensionRuleSettlesNamesOfThreeCharacterExtensions) {
    const std::string body = kConfig84 + "\r\n" + kEnd + "\r\n";
    test::writeBytes(folder.path() / "prog.h16", body);
    test::writeBytes(folder.path() / "plain.hex", body);
    test::writeBytes(folder.path() / "long.ihex", body);

    openProgramFileNamed(folder.file("prog.h16"), 0);
    EXPECT_EQ(gSettings.ProgramExtension, "h16");
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("prog"));
    EXPECT_EQ(gImage.ProgramTitle, folder.file("prog.h16"));

    // A typed name without an extension gets the offered one; the remembered name stays.
    gSettings.ProgramExtension = "hex";
    openProgramFileNamed(folder.file("plain"), 0);
    EXPECT_EQ(gImage.ProgramTitle, folder.file("plain.hex"));
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("prog"));
    EXPECT_EQ(boxesWith("Bad Hex file"), 0);

    // A remembered name with a longer extension opens as it is.
    rememberProgramFile("long", "ihex");
    OpenProgramFile(1);
    EXPECT_EQ(gImage.ProgramTitle, folder.file("long.ihex"));
    EXPECT_EQ(gSettings.ProgramExtension, "ihex");
    EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("long"));
    EXPECT_EQ(boxesWith("Bad Hex file"), 0);
}

TEST_F(HexOpenTest, TheDeviceNamedOnTheLastLineBecomesCurrentBeforeTheRecordsAreRead) {
    ASSERT_TRUE(test::useDevice("PIC16F628"));
    // On the PIC16F628 this record is out of range; on the PIC16C84 it is EEPROM byte 7.
    test::writeBytes(folder.path() / "eeprom.hex",
                     ":02420E00FF3F70\r\n" + kConfig84 + "\r\n" + kEnd + "\r\n;PIC16C84\r\n");
    openProgramFileNamed(folder.file("eeprom.hex"), 1);
    EXPECT_EQ(gDevice.Name, "PIC16C84");
    EXPECT_EQ(gDevice.ProgramSize, 1024);
    EXPECT_EQ(gImage.DataMemory[7], 0xFF);
    EXPECT_TRUE(gImage.DataPresent);
    EXPECT_EQ(gImage.ConfigWord, 0x3FF1);
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(HexOpenTest, ADeviceChangeByTheLastLineEmptiesTheImageAsAChosenDeviceDoes) {
    test::writeBytes(folder.path() / "c84.hex", kConfig84 + "\r\n" + kEnd + "\r\n;PIC16C84\r\n");
    test::writeBytes(folder.path() / "f628.hex", kConfig84 + "\r\n" + kEnd + "\r\n;PIC16F628\r\n");
    struct Case {
        const char* file;
        bool changes;
    };
    for (const Case c : {Case{"f628.hex", false}, Case{"c84.hex", true}}) {
        ASSERT_TRUE(test::useDevice("PIC16F628"));
        gImage.DataPresent = true;
        gImage.DataTitle = "old.eep";
        ShowInsertPrompt = false;
        openProgramFileNamed(folder.file(c.file), 1);
        EXPECT_EQ(gImage.DataPresent, !c.changes) << c.file;
        EXPECT_EQ(gImage.DataTitle, c.changes ? "EE Data" : "old.eep") << c.file;
        EXPECT_EQ(ShowInsertPrompt, c.changes) << c.file;
        EXPECT_EQ(gImage.ProgramTitle, folder.file(c.file));
    }
}

TEST_F(HexOpenTest, OnlyALastLineBeginningWithPicNamesADevice) {
    struct Case {
        const char* what;
        std::string tail;
        const char* device;
    };
    const Case cases[] = {
        {"no device line", "", "PIC16F628"},
        {"an empty line after it", ";PIC16C84\r\n\r\n", "PIC16F628"},
        {"lower case", ";pic16c84\r\n", "PIC16F628"},
        {"LF line ends", ";PIC16F84\n", "PIC16F84"},
        {"the current device", ";PIC16F628\r\n", "PIC16F628"},
        {"a device the catalogue lacks", ";PIC99X99\r\n", "PIC16C84"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::useDevice("PIC16F628"));
        test::writeBytes(folder.path() / "named.hex", kConfig84 + "\r\n" + kEnd + "\r\n" + c.tail);
        openProgramFileNamed(folder.file("named.hex"), 1);
        EXPECT_EQ(gDevice.Name, c.device) << c.what;
    }
}

TEST_F(HexOpenTest, TheLastLocationWarningIsForDevicesKeepingTheirCalibrationThere) {
    struct Case {
        const char* device;
        std::string file;
        bool warned;
        std::uint16_t lastWord;  // the last program word of the image after the load
    };
    const std::string config12 = record(0x1FFE, 0x00, {0xEA, 0x0F});
    const Case cases[] = {
        {"PIC12C508", record(0x03FE, 0x00, {0x70, 0x0C}) + "\r\n" + config12 + "\r\n" + kEnd, true,
         0x0C70},
        {"PIC12C508", record(0x03FC, 0x00, {0x70, 0x0C}) + "\r\n" + config12 + "\r\n" + kEnd, false,
         0x0FFF},
        {"PIC12C508", record(0x03FE, 0x00, {0xFF, 0x0F}) + "\r\n" + config12 + "\r\n" + kEnd, false,
         0x0FFF},
        // The last word is set but the file is bad afterwards: no load, no warning, and the
        // image stays as the device selection left it.
        {"PIC12C508", record(0x03FE, 0x00, {0x70, 0x0C}) + "\r\n" + config12 + "\r\n", false,
         0x0FFF},
        {"PIC16F84", record(0x07FE, 0x00, {0x70, 0x34}) + "\r\n" + kConfig84 + "\r\n" + kEnd, false,
         0x3470},
        // A 14-bit EPROM part with the calibration word.
        {"PIC12C671", record(0x07FE, 0x00, {0x70, 0x34}) + "\r\n" + kConfig84 + "\r\n" + kEnd, true,
         0x3470},
        // The flash part whose Program keeps its own RETLW: the file's word is loaded, unwarned.
        {"PIC12F675", record(0x07FE, 0x00, {0x80, 0x34}) + "\r\n" + kConfig84 + "\r\n" + kEnd,
         false, 0x3480},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::useDevice(c.device));
        shownMessages().clear();
        test::writeBytes(folder.path() / "last.hex", c.file);
        openProgramFileNamed(folder.file("last.hex"), 0);
        const int warnings = boxesWith("Last Program Location is not blank.");
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.device << " " << c.file;
        EXPECT_EQ(gImage.ProgramMemory[gDevice.ProgramSize - 1], c.lastWord) << c.device;
        if (warnings == 1) {
            const ShownMessage& box = shownMessages().back();
            EXPECT_EQ(box.kind, kBoxWarning);
            EXPECT_EQ(box.mode, kModeOk);
            EXPECT_EQ(box.line2, "This is OK only for UV devices.");
            EXPECT_EQ(box.line3, "(Correction for Internal RC oscilator)");
        }
    }
}

TEST_F(HexOpenTest, TheLoadReturnsTheBoxesAndItsCallerShowsThem) {
    const std::string missing = folder.file("missing.hex");
    const HexLoad load = LoadProgramFile(missing, 1, [](const std::string&) {
        ADD_FAILURE() << "a file that cannot be opened names no device";
    });
    EXPECT_TRUE(load.attempted);
    EXPECT_EQ(load.outcome, HexReadOutcome::BadFile);
    ASSERT_EQ(load.messages.size(), 1u);
    EXPECT_EQ(load.messages[0].kind, kBoxError);
    EXPECT_EQ(load.messages[0].line2, "Bad Hex file");
    EXPECT_EQ(load.messages[0].line3, missing + ": No such file or directory");
    EXPECT_TRUE(shownMessages().empty()) << "the load itself tells the user nothing";

    openProgramFileNamed(missing, 1);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].kind, kBoxError);
    EXPECT_EQ(shownMessages()[0].line2, "Bad Hex file");
    EXPECT_EQ(shownMessages()[0].line3, missing + ": No such file or directory");
}

TEST_F(HexOpenTest, AnInteractiveProgramLoadResetsTheProgramViewPosition) {
    resetBoxes();
    test::writeBytes(folder.path() / "view.hex", kConfig84 + "\r\n" + kEnd + "\r\n");
    openProgramFileNamed(folder.file("view.hex"), 1);
    EXPECT_EQ(test::viewsSentToTop("programViewTop"), 0) << "by name, the caller redraws";
    openProgramFileNamed(folder.file("view.hex"), 0);
    EXPECT_EQ(test::viewsSentToTop("programViewTop"), 1);
    EXPECT_EQ(test::viewsSentToTop("dataViewTop"), 0);
}

TEST_F(HexOpenTest, ADataFileFillsDataMemoryAndTheRememberedDataName) {
    resetBoxes();
    test::writeBytes(folder.path() / "cal.eep",
                     record(0x0000, 0x00, {0x12, 0x00, 0x34, 0x00}) + "\r\n" +
                         record(0x4000, 0x00, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}) +
                         "\r\n" + kConfig84 + "\r\n" + kEnd + "\r\n");
    gImage.DataMemory[2] = 0x77;
    gImage.DataMemory[0x3FF] = 0x77;
    gImage.DataMemory[0x400] = 0x66;
    gImage.ProgramMemory[0] = 0x1234;
    gSettings.LastUsedDataFile = folder.file("CAL");
    gSettings.DataExtension = "EEP";
    OpenDataFile(1);
    EXPECT_EQ(gImage.DataMemory[0], 0x12);
    EXPECT_EQ(gImage.DataMemory[1], 0x34);
    EXPECT_EQ(gImage.DataMemory[2], 0xFF);
    EXPECT_EQ(gImage.DataMemory[0x3FF], 0xFF);
    EXPECT_EQ(gImage.DataMemory[0x400], 0x66) << "entries 0 to 0x3FF are blanked";
    EXPECT_EQ(gImage.ProgramMemory[0], 0x1234);
    EXPECT_EQ(gImage.IdWords, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(gImage.ConfigWord, 0x3FF1);
    EXPECT_TRUE(gImage.DataPresent);
    EXPECT_EQ(gImage.DataTitle, folder.file("CAL.EEP"));
    EXPECT_EQ(test::viewsSentToTop("dataViewTop"), 1);
    EXPECT_EQ(gSettings.LastUsedDataFile, folder.file("CAL"));
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(HexOpenTest, AFailedDataLoadLeavesTheDataAsItWas) {
    resetBoxes();
    gSettings.LastUsedProgFile = "BOARD";
    gSettings.LastUsedDataFile = "CAL";
    gImage.ProgramTitle = "board.hex";
    gImage.DataTitle = "cal.eep";
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        const char* box;
    };
    const Case cases[] = {
        {"missing", "none.hex", "", "Bad Hex file"},
        {"bad", "bad.hex", record(0x0000, 0x00, {0x42, 0x00}) + "\r\n", "Bad Hex file"},
        {"out of range", "far.hex", record(0x0802, 0x00, {0x42, 0x00}) + "\r\n" + kEnd,
         "File Address Out of Range"},
    };
    for (const bool dataPresent : {false, true}) {
        for (const Case& c : cases) {
            resetBoxes();
            gImage.DataPresent = dataPresent;
            gImage.DataMemory.fill(0x5A);
            if (!c.text.empty()) test::writeBytes(folder.path() / c.name, c.text);
            openDataFileNamed(folder.file(c.name), 0);
            EXPECT_EQ(gImage.DataPresent, dataPresent) << c.what;
            EXPECT_EQ(gImage.DataMemory[0], 0x5A) << c.what;
            EXPECT_EQ(gImage.DataMemory[1], 0x5A) << c.what << ": the blanking was kept";
            EXPECT_EQ(boxesWith(c.box), 1) << c.what;
            EXPECT_EQ(shownMessages().back().mode, kModeEscOnly) << c.what;
        }
    }
    // Titles, names and the view's position are the loaded file's: none was loaded.
    EXPECT_EQ(gImage.DataTitle, "cal.eep");
    EXPECT_EQ(test::viewsSentToTop("dataViewTop"), 0);
    EXPECT_TRUE(recordingFrontEnd().redraws.empty()) << "nothing changed to redraw";
    EXPECT_EQ(gSettings.LastUsedDataFile, "CAL");
    EXPECT_EQ(gSettings.LastUsedProgFile, "BOARD");
    EXPECT_EQ(gImage.ProgramTitle, "board.hex");
}

// A program file is loaded whole or not at all: whatever refuses it, the image (and with it the
// checksum), the device, the view titles and the remembered names stay as they were, and the
// box that says so waits for Esc. The same file with its fault mended replaces everything.
TEST_F(HexOpenTest, AProgramFileNotLoadedLeavesEverythingAsItWas) {
    resetBoxes();
    const std::string word10 = record(0x0020, 0x00, {0xFF, 0xFF});  // 0xFFFF at 0010
    const std::string ids = record(0x4000, 0x00, {0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00});
    const std::string eeprom = record(0x4200, 0x00, {0x11, 0x00});
    struct Case {
        const char* what;
        std::string bad;   // refused
        std::string good;  // the same file mended
        const char* box;
        const char* device;  // current after the good file
    };
    const Case cases[] = {
        {"a bad record on line 2", word10 + "\r\n:02000200cd34fb\r\n" + ids + "\r\n" + kEnd,
         word10 + "\r\n" + record(0x0004, 0x00, {0xCD, 0x34}) + "\r\n" + ids + "\r\n" + kEnd,
         "Bad Hex file", "PIC16F628"},
        {"no end record", word10 + "\r\n" + ids + "\r\n" + eeprom + "\r\n",
         word10 + "\r\n" + ids + "\r\n" + eeprom + "\r\n" + kEnd, "Bad Hex file", "PIC16F628"},
        {"an address past the device",
         word10 + "\r\n" + ids + "\r\n" + record(0x1000, 0x00, {1, 0}),
         word10 + "\r\n" + ids + "\r\n" + record(0x0FFE, 0x00, {1, 0}) + "\r\n" + kEnd,
         "File Address Out of Range", "PIC16F628"},
        {"a line longer than any record",
         word10 + "\r\n" + ids + "\r\n" + kEnd + "\r\n;" + std::string(600, '-'),
         word10 + "\r\n" + ids + "\r\n" + kEnd + "\r\n;" + std::string(60, '-'), "Bad Hex file",
         "PIC16F628"},
        // Out of range only for the device the file names (1024 words): the device stays.
        {"out of range for the device it names",
         word10 + "\r\n" + record(0x0800, 0x00, {1, 0}) + "\r\n" + kEnd + "\r\n;PIC16F84",
         word10 + "\r\n" + record(0x07FE, 0x00, {1, 0}) + "\r\n" + kEnd + "\r\n;PIC16F84",
         "File Address Out of Range", "PIC16F84"},
        {"bad, naming another device",
         word10 + "\r\n" + ids + "\r\n" + eeprom + "\r\n:00000001FE\r\n;PIC16C84",
         word10 + "\r\n" + ids + "\r\n" + eeprom + "\r\n" + kEnd + "\r\n;PIC16C84", "Bad Hex file",
         "PIC16C84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::useDevice("PIC16F628"));
        for (int w = 0; w < gDevice.ProgramSize; ++w) gImage.ProgramMemory[w] = w & 0x3FFF;
        gImage.DataMemory.fill(0x5A);
        gImage.IdWords = {7, 7, 7, 7};
        gImage.ConfigWord = 0x3F30;
        gImage.DataPresent = true;
        gImage.ProgramTitle = "chip";
        gImage.DataTitle = "cal.eep";
        rememberProgramFile("board", "hex");
        const MemoryImage before = gImage;

        resetBoxes();
        test::writeBytes(folder.path() / "new.h16", c.bad);
        openProgramFileNamed(folder.file("new.h16"), 0);
        ASSERT_EQ(boxesWith(c.box), 1);
        EXPECT_EQ(shownMessages().back().mode, kModeEscOnly);
        EXPECT_EQ(boxesWith("Configuration word is not"), 0);
        EXPECT_EQ(gDevice.Name, "PIC16F628");
        EXPECT_EQ(gImage.ProgramMemory, before.ProgramMemory);
        EXPECT_EQ(gImage.DataMemory, before.DataMemory);
        EXPECT_EQ(gImage.IdWords, before.IdWords);
        EXPECT_EQ(gImage.ConfigWord, before.ConfigWord);
        EXPECT_EQ(gImage.DataPresent, before.DataPresent);
        EXPECT_EQ(gImage.BlankValue, before.BlankValue);
        EXPECT_EQ(gImage.ProgramTitle, "chip");
        EXPECT_EQ(gImage.DataTitle, "cal.eep");
        EXPECT_TRUE(recordingFrontEnd().redraws.empty()) << "nothing changed to redraw";
        EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("board"));
        EXPECT_EQ(gSettings.ProgramExtension, "hex");

        resetBoxes();
        test::writeBytes(folder.path() / "new.h16", c.good);
        openProgramFileNamed(folder.file("new.h16"), 0);
        EXPECT_EQ(boxesWith(c.box), 0);
        EXPECT_EQ(gDevice.Name, c.device);
        EXPECT_EQ(gImage.ProgramMemory[0x10], 0xFFFF);
        EXPECT_EQ(gImage.ProgramMemory[0x11], gImage.BlankValue);
        EXPECT_EQ(gImage.ProgramTitle, folder.file("new.h16"));
        EXPECT_EQ(gSettings.LastUsedProgFile, folder.file("new"));
        EXPECT_EQ(gSettings.ProgramExtension, "h16");
        // The load's own, and the device change's before it.
        EXPECT_EQ(test::viewsSentToTop("programViewTop"),
                  std::string(c.device) == "PIC16F628" ? 1 : 2);
    }
}

}  // namespace
}  // namespace tolmak

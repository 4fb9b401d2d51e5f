#include "fullscreen/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "fullscreen/view_state.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "platform/text_file.h"
#include "program_folder.h"
#include "shell_core/failure_handler.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "shell_core/startup_defaults.h"

namespace tolmak::testing {
namespace {

class StartUpRun : public ProgramFolder {
  protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        writeDosFile("DEVICE.INI", kSmallCatalogue);
    }
    std::string settingsLine(int n) {
        const std::string text = readFile("TOLMAK.INI");
        std::size_t pos = 0;
        for (int i = 1; i < n; ++i) pos = text.find("\r\n", pos) + 2;
        return text.substr(pos, text.find("\r\n", pos) - pos);
    }
};

TEST_F(StartUpRun, FirstStartWritesDefaultsAndTurnsAutoAdjustmentOff) {
    StartUp("");
    EXPECT_EQ(settingsLine(1), "[TOLMAK]");
    EXPECT_EQ(settingsLine(2), "version= 362 ");
    EXPECT_EQ(settingsLine(42), "AutoAdjustment=On");
    EXPECT_EQ(settingsLine(47), ";For automatic adjustment turn AutoAdjustment=On.");
    EXPECT_EQ(gHardware.AutoAdjustment, 0);
    WriteSettings();  // as Exit does
    EXPECT_EQ(settingsLine(42), "AutoAdjustment=Off");
    EXPECT_EQ(gDevice.Name, "PIC16C84");
    EXPECT_EQ(gShell.ErrorCount, 0);
}

// The bit delay is measured only when it is wanted: once on a first start (the new file's value
// serves AutoAdjustment too), never while the file gives ProgDelay with AutoAdjustment off, once
// when the file asks for it, and once for a file that ended before its ProgDelay.
TEST_F(StartUpRun, TheBitDelayIsMeasuredOnlyWhenWanted) {
    auto measurements = [](auto&& start) {
        const std::uint64_t before = calibrationsRun();
        start();
        return calibrationsRun() - before;
    };
    EXPECT_EQ(measurements([] { StartUp(""); }), 1u);
    EXPECT_EQ(settingsLine(43), "ProgDelay= " + std::to_string(gHardware.ProgDelay) + " ");
    EXPECT_EQ(gHardware.AutoAdjustment, 0);
    WriteSettings();  // as Exit does: AutoAdjustment Off

    std::string text = readFile("TOLMAK.INI");
    text.replace(text.find("ProgDelay= "),
                 text.find("\r\n", text.find("ProgDelay= ")) - text.find("ProgDelay= "),
                 "ProgDelay= 77 ");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(measurements([] { StartUp(""); }), 0u);
    EXPECT_EQ(gHardware.ProgDelay, 77);

    text.replace(text.find("AutoAdjustment=Off"), 18, "AutoAdjustment=On");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(measurements([] { StartUp(""); }), 1u);
    EXPECT_NE(gHardware.ProgDelay, kProgDelayNotRead);
    EXPECT_EQ(gHardware.AutoAdjustment, 0);

    text.erase(text.find("AutoAdjustment="));
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(measurements([] { StartUp(""); }), 1u);
    EXPECT_NE(gHardware.ProgDelay, kProgDelayNotRead);
    EXPECT_NE(readFile("TOLMAK.INI").find("ProgDelay= " + std::to_string(gHardware.ProgDelay)),
              std::string::npos);
}

TEST_F(StartUpRun, RemembersDeviceConfigWordAndIdWords) {
    StartUp("");
    gDevice.Name = "PIC12C508";
    gImage.ConfigWord = 0x0FEA;
    // Typed ID words: with the checksum mode the status panel of the selection would replace them.
    gSettings.IDType = 3;
    gImage.IdWords = {1, 2, 3, 0x0E};
    WriteSettings();
    setStartupDefaults();
    StartUp("");
    EXPECT_EQ(gDevice.Name, "PIC12C508");
    EXPECT_EQ(gImage.BlankValue, 0x0FFF);
    EXPECT_EQ(gImage.ConfigWord, 0x0FEA);  // put back after the selection reset it
    EXPECT_EQ(gImage.IdWords[3], 0x0E);
    EXPECT_EQ(GetProgramWord(0), 0x0FFF);
}

TEST_F(StartUpRun, UnknownRememberedDeviceStartsWithFallback) {
    StartUp("");
    gDevice.Name = "PIC99X99";
    WriteSettings();
    StartUp("");
    EXPECT_EQ(gDevice.Name, "PIC16C84");
}

TEST_F(StartUpRun, SaveOnExitOffLeavesTheFileAlone) {
    StartUp("");
    std::string text = readFile("TOLMAK.INI");
    text.replace(text.find("SaveOnExit=On"), 13, "SaveOnExit=Off");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    StartUp("");
    WriteSettings();
    EXPECT_EQ(readFile("TOLMAK.INI"), text);
}

TEST_F(StartUpRun, BadHeaderRewritesTheDefaults) {
    StartUp("");
    std::string text = readFile("TOLMAK.INI");
    text.replace(0, 8, "[tolmak]");
    text.replace(text.find("device=PIC16C84"), 15, "device=PIC16F84");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    StartUp("");
    EXPECT_EQ(settingsLine(1), "[TOLMAK]");
    EXPECT_EQ(settingsLine(3), "device=PIC16C84");
    EXPECT_EQ(gDevice.Name, "PIC16C84");
}

// A file that is no settings file of this version is replaced by the defaults, but kept whole
// as TOLMAK.INI.old, and the user is told once.
TEST_F(StartUpRun, AFileOfAnotherVersionIsKeptAsOldAndToldOnce) {
    StartUp("");
    std::string ours = readFile("TOLMAK.INI");
    ours.replace(ours.find("ClkHi= "), 9, "ClkHi= 32");
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {"\xEF\xBB\xBF" + ours, "(its first line is not [TOLMAK]). The defaults are used;"},
        {std::string(ours).replace(ours.find("version= 362"), 12, "version= 361"),
         "(its version is 361, not 362). The defaults are used;"},
        {"[TOLMAK]\r\n" + std::string(kLongestTextLine + 1, 'x') + "\r\n",
         "(it has a line longer than 4096 characters). The defaults are used;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove(path("TOLMAK.INI.old"));
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << c.file;
        setStartupDefaults();
        resetBoxes();
        StartUp("");
        EXPECT_EQ(readFile("TOLMAK.INI.old"), c.file);
        EXPECT_EQ(settingsLine(1), "[TOLMAK]");
        EXPECT_EQ(settingsLine(2), "version= 362 ");
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].kind, kBoxWarning);
        EXPECT_EQ(shownMessages()[0].line1, "TOLMAK.INI is no settings file of this version");
        EXPECT_EQ(shownMessages()[0].line2, c.reason);
        EXPECT_EQ(shownMessages()[0].line3, "the old file is kept as TOLMAK.INI.old.");
        // The next start reads the file written: nothing more to tell.
        resetBoxes();
        StartUp("");
        EXPECT_TRUE(shownMessages().empty());
        EXPECT_EQ(readFile("TOLMAK.INI.old"), c.file);
    }

    // Where the old file cannot be kept, it is not replaced either.
    std::filesystem::remove(path("TOLMAK.INI.old"));
    std::filesystem::create_directories(path("TOLMAK.INI.old") / "taken");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << cases[1].file;
    setStartupDefaults();
    resetBoxes();
    StartUp("");
    WriteSettings();  // as Exit does
    EXPECT_EQ(readFile("TOLMAK.INI"), cases[1].file);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].line3,
              "The defaults are used; TOLMAK.INI is not written in this run.");
}

TEST_F(StartUpRun, ShortFileIsCompletedAndCountsOneFailure) {
    StartUp("");
    std::string text = readFile("TOLMAK.INI");
    text.replace(text.find("Hextype= 8 "), 11, "Hextype= 16 ");
    text.erase(text.find("[HARDWARE]"));
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    StartUp("");
    EXPECT_EQ(gShell.ErrorCount, 1);
    EXPECT_EQ(settingsLine(15), "Hextype= 16 ");
    EXPECT_EQ(settingsLine(29), "LptPort= 1 ");
    EXPECT_EQ(settingsLine(47), ";For automatic adjustment turn AutoAdjustment=On.");
}

TEST_F(StartUpRun, ATraceThatCannotBeWrittenIsToldOnceAndTheStartUpGoesOn) {
    struct Case {
        const char* what;
        std::string trace;  // "" leaves TOLMAK_TRACE unset
        const char* limit;  // "" leaves TOLMAK_TRACE_LIMIT unset
        std::string line1;  // "" when no box is shown
        const char* line2;
        bool written;  // the trace file is there after the start-up
    };
    const std::string missing = path("missing/run.vcd").string();
    const Case cases[] = {
        {"no trace asked for", "", "", "", "", false},
        {"a file that can be written", path("run.vcd").string(), "1M", "", "", true},
        {"a folder that does not exist", missing, "", "Cannot write " + missing,
         "No such file or directory", false},
        {"a limit that is no size", path("run.vcd").string(), "12Q", "TOLMAK_TRACE_LIMIT=12Q",
         "is not a size (bytes, K, M, G)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsetenv("TOLMAK_TRACE");
        unsetenv("TOLMAK_TRACE_LIMIT");
        if (!c.trace.empty()) setenv("TOLMAK_TRACE", c.trace.c_str(), 1);
        if (*c.limit != '\0') setenv("TOLMAK_TRACE_LIMIT", c.limit, 1);
        std::filesystem::remove(path("run.vcd"));
        shownMessages().clear();
        gShell.ErrorCount = 0;
        StartUp("");
        std::vector<ShownMessage> told;
        for (const ShownMessage& box : shownMessages())
            if (box.line3 == "The lines are not traced.") told.push_back(box);
        if (c.line1.empty()) {
            EXPECT_EQ(told.size(), 0u);
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].kind, kBoxError);
            EXPECT_EQ(told[0].mode, kModeOk);
            EXPECT_EQ(told[0].line1, c.line1);
            EXPECT_EQ(told[0].line2, c.line2);
        }
        EXPECT_EQ(std::filesystem::exists(path("run.vcd")), c.written);
        EXPECT_EQ(gShell.ErrorCount, 0);
        EXPECT_EQ(gDevice.Name, "PIC16C84");
    }
    unsetenv("TOLMAK_TRACE");
    unsetenv("TOLMAK_TRACE_LIMIT");
}

TEST(CommandLine, SplitsAtTheFirstDot) {
    const struct {
        const char* line;
        const char* file;
        const char* extension;
    } cases[] = {
        {"TEST.HEX", "TEST", "HEX"},
        {"test.hex", "test", "hex"},
        {"test", "test", "keep"},
        {"..\\A.HEX", "", ".\\A.HEX"},
        {"dir.d/blink.obj", "dir", "d/blink.obj"},
        {"name.", "name.", "keep"},
    };
    for (const auto& c : cases) {
        gSettings.ProgramExtension = "keep";
        gSettings.LastUsedProgFile = "old";
        takeCommandLine(c.line);
        EXPECT_EQ(gSettings.LastUsedProgFile, c.file) << c.line;
        EXPECT_EQ(gSettings.ProgramExtension, c.extension) << c.line;
    }
}

TEST_F(StartUpRun, CommandTailIsTrimmedAndTaken) {
    StartUp("  blink.hex  ");
    EXPECT_EQ(gShell.CommandLine, "blink.hex");
    EXPECT_EQ(gSettings.LastUsedProgFile, "blink");
    EXPECT_EQ(gSettings.ProgramExtension, "hex");
}

// The remembered files of a previous run: a program file and a data file for a PIC16F84.
class RememberedFiles : public StartUpRun {
  protected:
    void SetUp() override {
        StartUpRun::SetUp();
        // Word 0 is 2A55h, EEPROM byte 0 is 42h, in the INHX8M layout.
        writeDosFile("blink.hex", ":02000000552A7F\n:00000001FF\n;PIC16F84\n");
        writeDosFile("table.hex", ":0242000042007A\n:00000001FF\n");
        StartUp("");
        gDevice.Name = "PIC16F84";
        gSettings.AutoFileLoad = 1;
        gSettings.LastUsedProgFile = folder_.string() + "/BLINK";
        gSettings.LastUsedDataFile = folder_.string() + "/TABLE";
        WriteSettings();
        setStartupDefaults();
    }
};

TEST_F(RememberedFiles, AutoFileLoadLoadsBothFiles) {
    StartUp("");
    EXPECT_EQ(GetProgramWord(0), 0x2A55);
    EXPECT_EQ(GetDataByte(0), 0x42);
    EXPECT_TRUE(gImage.DataPresent);
}

// A remembered file that has gone bad since is not loaded at all: start-up goes on with the
// empty image of the device, and the files are still remembered for the next run.
TEST_F(RememberedFiles, BadRememberedFilesLeaveTheEmptyImage) {
    // Word 0 stands before the bad record of each file.
    writeDosFile("blink.hex", ":02000000552A7F\n:02000200cd34fb\n:00000001FF\n;PIC16F84\n");
    writeDosFile("table.hex", ":0242000042007A\n:00000001FE\n");
    StartUp("");
    EXPECT_EQ(GetProgramWord(0), 0x3FFF);
    EXPECT_EQ(GetDataByte(0), 0xFF);
    EXPECT_FALSE(gImage.DataPresent);
    EXPECT_EQ(gImage.ProgramTitle, "Program Data");
    EXPECT_EQ(gImage.DataTitle, "EE Data");
    EXPECT_EQ(gSettings.LastUsedProgFile, folder_.string() + "/BLINK");
    EXPECT_EQ(gSettings.LastUsedDataFile, folder_.string() + "/TABLE");
    int refused = 0;
    for (const ShownMessage& box : shownMessages()) refused += box.line2 == "Bad Hex file";
    EXPECT_EQ(refused, 2);
}

TEST_F(RememberedFiles, TheFileNamedOnTheCommandLineIsOpenedBesideOneDifferingInCase) {
    writeDosFile("mixed.hex", ":020000001111DC\n:00000001FF\n;PIC16F84\n");
    writeDosFile("MIXED.HEX", ":020000002222BA\n:00000001FF\n;PIC16F84\n");
    StartUp(folder_.string() + "/mixed.hex");
    EXPECT_EQ(GetProgramWord(0), 0x1111);
    StartUp(folder_.string() + "/MIXED.HEX");
    EXPECT_EQ(GetProgramWord(0), 0x2222);
}

TEST_F(RememberedFiles, CommandLineSuppressesBothRememberedFiles) {
    writeDosFile("other.hex", ":020000001111DC\n:00000001FF\n;PIC16F84\n");
    StartUp(folder_.string() + "/other.hex");
    EXPECT_EQ(GetProgramWord(0), 0x1111);
    EXPECT_EQ(GetDataByte(0), 0xFF);
    EXPECT_FALSE(gImage.DataPresent);
    EXPECT_EQ(gImage.DataTitle, "EE Data");
}

class FailureHandler : public ProgramFolder {
  protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        setFatalEnd([this](int code) {
            endedWith_ = code;
            throw EndedForTest{};
        });
    }
    void TearDown() override {
        setFatalEnd([](int code) { endProgram(code); });
        ProgramFolder::TearDown();
    }
    struct EndedForTest {};
    int endedWith_ = -1;
};

TEST_F(FailureHandler, CountsAndGoesOnWithTheNextStep) {
    int after = 0;
    runGuarded([] { throw Failure(13, "type mismatch"); });
    runGuarded([&] { ++after; });
    EXPECT_EQ(gShell.ErrorCount, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(std::filesystem::exists(path("TOLMAK.INI")));
}

TEST_F(FailureHandler, FileNotFoundAndPastEndWriteTheSettings) {
    for (int number : {kFailureFileNotFound, kFailureInputPastEnd}) {
        std::filesystem::remove(path("TOLMAK.INI"));
        runGuarded([number] { throw Failure(number, "file"); });
        EXPECT_TRUE(std::filesystem::exists(path("TOLMAK.INI"))) << number;
    }
    EXPECT_EQ(gShell.ErrorCount, 2);
}

TEST_F(FailureHandler, MissingKeyEventIsNotCountedAndTheStepRunsAgain) {
    int tries = 0;
    runGuarded([&] {
        ++tries;
        if (gShell.ExtendedKeysPresent == 1) throw Failure(kFailureKeyEventNotAvailable, "F11");
    });
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(gShell.ExtendedKeysPresent, 0);
    EXPECT_EQ(gShell.ErrorCount, 0);
}

TEST_F(FailureHandler, TwelfthFailureEndsTheProgram) {
    for (int i = 0; i < 11; ++i) runGuarded([] { throw Failure(kFailureFileNotFound, "x"); });
    EXPECT_EQ(gShell.ErrorCount, 11);
    EXPECT_EQ(endedWith_, -1);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(runGuarded([] { throw Failure(kFailureFileNotFound, "x"); }), EndedForTest);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR  53\n");
    EXPECT_EQ(endedWith_, 1);
}

}  // namespace
}  // namespace tolmak::testing

// Batch mode's start-up and its plain front end, run in-process: where the bit delay comes from,
// and what the progress line shows when a pass ends.
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_lines.h"
#include "batch/batch_mode.h"
#include "batch/plain_front_end.h"
#include "catalogue/device_descriptor.h"
#include "link/hardware_profile.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tests/foundation/program_folder.h"

namespace tolmak {
namespace {

int gMeasured = 0;
constexpr std::int16_t kMeasuredDelay = 4321;

std::int16_t countingMeasure() {
    ++gMeasured;
    return kMeasuredDelay;
}

// The 43 lines the settings reader takes, with the given AutoAdjustment and ProgDelay lines.
std::string settingsLines(const std::string& autoAdjustment, const std::string& progDelay) {
    return "[TOLMAK]\nversion= 362 \ndevice=PIC16F84\nFuses= 16383 \nID0= 0 \nID1= 0 \nID2= 0 \n"
           "ID3= 0 \nProgramExtension=hex\nDataExtension=hex\nLastUsedProgFile=\n"
           "LastUsedDataFile=\n\n[SETTINGS]\nHextype= 8 \nSaveOnExit=On\nShowProgWindow=On\n"
           "ShowDataWindow=On\nIDType= 1 \nProgramID=Off\nAutoVerify=On\nAutoFileLoad=Off\n"
           "ShowPositionWindow=On\nOpenFileType= 0 \nBlankCheckAfterErase=On\nColours=On\n\n"
           "[HARDWARE]\nLptPort= 1 \nClkHi= 0 \nClkLo= 2 \nOutHi= 0 \nOutLo= 1 \nVddOn= 4 \n"
           "VddOff= 0 \nVppOn= 8 \nVppOff= 0 \nVppOn2= 16 \nVppOff2= 0 \nDataIn= 64 \nDneg= 1 \n" +
           autoAdjustment + "\n" + progDelay + "\n";
}

class BatchStartUp : public testing::ProgramFolder {};

TEST_F(BatchStartUp, TheBitDelayIsMeasuredOnlyWhenTheSettingsGiveNone) {
    struct Case {
        const char* name;
        bool fileExists;
        std::string file;
        int measurements;
        std::int16_t delay;
    } cases[] = {
        {"no settings file", false, "", 1, kMeasuredDelay},
        {"the file's ProgDelay", true, settingsLines("AutoAdjustment=Off", "ProgDelay= 77 "), 0,
         77},
        {"AutoAdjustment asks for a new one", true,
         settingsLines("AutoAdjustment=On", "ProgDelay= 77 "), 1, kMeasuredDelay},
        {"the file ends before ProgDelay", true,
         settingsLines("AutoAdjustment=Off", "").substr(0, 200), 1, kMeasuredDelay},
        {"not a settings file of ours", true, "[OTHER]\nversion= 361 \n", 1, kMeasuredDelay},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path("TOLMAK.INI"));
        if (c.fileExists) writeDosFile("TOLMAK.INI", c.file);
        const std::string before = c.fileExists ? readFile("TOLMAK.INI") : "";
        gMeasured = 0;
        takeSettingsAndBitDelay(countingMeasure);
        EXPECT_EQ(gMeasured, c.measurements) << c.name;
        EXPECT_EQ(gHardware.ProgDelay, c.delay) << c.name;
        EXPECT_EQ(gHardware.AutoAdjustment, 0) << c.name;
        // Never written, whatever it held.
        EXPECT_EQ(std::filesystem::exists(path("TOLMAK.INI")), c.fileExists) << c.name;
        if (c.fileExists) {
            EXPECT_EQ(readFile("TOLMAK.INI"), before) << c.name;
        }
    }
}

class PlainProgress : public testing::ProgramFolder {
  protected:
    void TearDown() override {
        setFrontEnd(nullptr);
        resetBoxes();
        ProgramFolder::TearDown();
    }
};

TEST_F(PlainProgress, APassThatRanToItsEndShowsTheLastAddressAndAFullBar) {
    gDevice.ProgramSize = 0x400;
    gDevice.DataSize = 0x40;
    PlainFrontEnd terminal({.progressOnTerminal = true});
    FrontEndScope scope(terminal);
    const std::string full(32, '#');
    ::testing::internal::CaptureStderr();
    ProgressBox("Programming ...", 0);
    for (int a = 0; a < 0x400; a += 16) ProgressValue(a);
    ProgressBox("off", 0);
    const std::string ended = ::testing::internal::GetCapturedStderr();
    const std::string last = "\rProgramming ... [" + full + "] 3FF\n";
    ASSERT_GE(ended.size(), last.size());
    EXPECT_EQ(ended.substr(ended.size() - last.size()), last) << ended;

    // A pass that stopped early keeps the address it reached.
    ::testing::internal::CaptureStderr();
    ProgressBox("Verifying ...", 0);
    ProgressValue(0x100);
    MessageBox(kBoxError, kModeOk, "", "Too many Errors", "");
    const std::string stopped = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stopped.find("3FF"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("] 100\nError: Too many Errors\n"), std::string::npos) << stopped;
}

TEST_F(PlainProgress, MessageBoxesAreLinesWithoutTheMessageTitle) {
    PlainFrontEnd plain({});
    FrontEndScope scope(plain);
    ::testing::internal::CaptureStderr();
    MessageBox(kBoxMessage, kModeOk, "", "Total time 2 sec", "");
    MessageBox(kBoxInfo, kModeOk, "", "Device Blank ", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Total time 2 sec\nInfo: Device Blank\n");
}

// --quiet: what a run that succeeds shows, and what a run that fails shows after all.
TEST_F(PlainProgress, QuietLeavesOutNoFailureAndNoValueGivenInThePartsPlace) {
    gDevice.ProgramSize = 0x400;
    PlainFrontEnd quiet({.quiet = true, .progressOnTerminal = true});
    FrontEndScope scope(quiet);
    ::testing::internal::CaptureStderr();
    ProgressBox("Programming ...", 0);
    ProgressValue(0x10);
    ProgressBox("off", 0);
    MessageBox(kBoxInfo, kModeOk, "", "Erasing PIC16x8x", "");
    GivenValueBox(3, "Oscillator calibration lost:", "the given 3480h goes in its place", "");
    MessageBox(kBoxWarning, kModeOk, "Configuration word is not", "", "included with hex file!!!");
    MessageBox(kBoxMessage, kModeOk, "", "Total time 2 sec", "");
    batchLine(PlainLine::Success, "Done: PIC12F675 programmed");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Info: Oscillator calibration lost: the given 3480h goes in its place\n"
              "Warning: Configuration word is not included with hex file!!!\n");

    // A failure line makes what was held needless; what comes after it and ends in a failure
    // without a line of its own is its reason.
    ::testing::internal::CaptureStderr();
    MessageBox(kBoxError, kModeOk, "Verifying Failed ", "", "10 3FFF 0");
    MessageBox(kBoxInfo, kModeOk, "", "Device not Blank", "");
    MessageBox(kBoxMessage, kModeEscOnly, "Sorry, for this device", "QUORAN",
               " hardware must be used.");
    quiet.showHeldLines();
    quiet.showHeldLines();  // written once
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Verifying Failed 10 3FFF 0\n"
              "Info: Device not Blank\n"
              "Sorry, for this device QUORAN hardware must be used.\n");

    // Without --quiet every line is shown at once, and nothing is held to show again.
    PlainFrontEnd plain({});
    FrontEndScope plainScope(plain);
    ::testing::internal::CaptureStderr();
    MessageBox(kBoxInfo, kModeOk, "", "Device not Blank", "");
    batchLine(PlainLine::Success, "Done: PIC16F84 blank");
    plain.showHeldLines();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Info: Device not Blank\nDone: PIC16F84 blank\n");
}

}  // namespace
}  // namespace tolmak

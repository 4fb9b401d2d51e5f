#include "batch/plain_front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/device_descriptor.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "tests/foundation/program_folder.h"

namespace tolmak {
namespace {

class PlainFrontEndTest : public testing::ProgramFolder {
  protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        resetBoxes();
        clearKeyBindings();
    }
    void TearDown() override {
        setFrontEnd(nullptr);
        resetBoxes();
        ProgramFolder::TearDown();
    }
};

TEST_F(PlainFrontEndTest, WritesOneLinePerBoxAndRefusesCodeProtectWithoutConsent) {
    PlainFrontEnd plain({});
    FrontEndScope scope(plain);
    ::testing::internal::CaptureStderr();
    MessageBox(kBoxError, kModeEscOnly, "Programming Failed ", "", "1A 3FFF 3F7F");
    MessageBox(kBoxNoTitle, 3, "", "Bad LPT Port Addres", "");
    ProgressBox("Programming ...", 0);  // not a terminal: nothing of the progress
    ProgressValue(0x10);
    ProgressBox("off", 5);
    frontEnd().errorList({"010 3FFF 0000", "3FF 3FFF 1234"});
    // A failure that names a location labels its words, and its hint follows on the same line.
    ShowFailure({.kind = kBoxError,
                 .mode = kModeOk,
                 .title = "Fuse Failure ",
                 .line3 = "0x2110  0x21FF",
                 .labelled = "configuration word, wanted 2110, read 21FF",
                 .hint = {kBoxInfo, kModeOk, "Erase", "", "first."}});
    const PromptAnswer answer = plain.codeProtectWarning(true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Error: Programming Failed 1A 3FFF 3F7F\n"
              "Bad LPT Port Addres\n"
              "Errors:\n"
              "  address 010, wanted 3FFF, read 0000\n"
              "  address 3FF, wanted 3FFF, read 1234\n"
              "Error: Fuse Failure: configuration word, wanted 2110, read 21FF. Erase first.\n"
              "Code protect is On: give --yes to program a code-protected part\n");
    // The journal holds the boxes as the full-screen program shows them.
    ASSERT_GE(shownMessages().size(), 2u);
    const ShownMessage& fuse = shownMessages()[shownMessages().size() - 2];
    EXPECT_EQ(fuse.line1 + "|" + fuse.line2 + "|" + fuse.line3, "Fuse Failure ||0x2110  0x21FF");
    EXPECT_EQ(shownMessages().back().line1, "Erase");
    EXPECT_TRUE(answer.cancelled);
    EXPECT_EQ(waitedSeconds(), 0);  // batch mode holds no box
    PlainFrontEnd consenting({.goOnPastCodeProtect = true});
    EXPECT_FALSE(consenting.codeProtectWarning(true).cancelled);
}

TEST_F(PlainFrontEndTest, OnATerminalRewritesOneProgressLineAndQuietKeepsOnlyFailures) {
    gDevice.ProgramSize = 0x400;
    gDevice.DataSize = 0x40;
    PlainFrontEnd terminal({.progressOnTerminal = true});
    {
        FrontEndScope scope(terminal);
        ::testing::internal::CaptureStderr();
        ProgressBox("Programming ...", 0);
        ProgressValue(0x200);
        ProgressBox("Programming Data ...", 0);  // counts up to the data size
        ProgressValue(0x20);
        MessageBox(kBoxInfo, kModeOk, "", "Device Blank ", "");
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string half = std::string(16, '#') + std::string(16, '.');
        EXPECT_EQ(err, progressBarLine("Programming ...", 0, 0x400) + "\rProgramming ... [" + half +
                           "] 200\n" + progressBarLine("Programming Data ...", 0, 0x40) +
                           "\rProgramming Data ... [" + half + "] 20\nInfo: Device Blank\n");
    }
    // A pass that tells its total: the bar counts to it and the line names it, up to its end.
    PlainFrontEnd counting({.progressOnTerminal = true});
    {
        FrontEndScope scope(counting);
        ::testing::internal::CaptureStderr();
        ProgressBox("Verifying ...", 0);
        ProgressTotal(0x800);
        ProgressValue(0x400);
        ProgressValue(0x7F0);
        ProgressBox("off", 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string half = std::string(16, '#') + std::string(16, '.');
        EXPECT_NE(err.find("\rVerifying ... [" + half + "] 400 of 800"), std::string::npos) << err;
        EXPECT_TRUE(err.ends_with("\rVerifying ... [" + std::string(32, '#') + "] 7FF of 800\n"))
            << err;
    }
    PlainFrontEnd quiet({.quiet = true, .progressOnTerminal = true});
    FrontEndScope scope(quiet);
    ::testing::internal::CaptureStderr();
    ProgressBox("Verifying ...", 0);
    ProgressValue(0x10);
    MessageBox(kBoxInfo, kModeOk, "", "ProgMem is OK", "");
    MessageBox(kBoxError, kModeOk, "Verifying Failed ", "", "10 3FFF 0");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Verifying Failed 10 3FFF 0\n");
}

}  // namespace
}  // namespace tolmak

#include "shell_core/front_end.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "operations/file_commands.h"
#include "operations/op_result.h"
#include "operations/operation_frame.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tests/foundation/program_folder.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

class CoreFrontEnd : public testing::ProgramFolder {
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
    RecordingFrontEnd& recorder() { return recordingFrontEnd(); }
};

TEST_F(CoreFrontEnd, HardwareFaultIsShownAndRungThroughTheFrontEnd) {
    testing::SimBench bench;
    bench.insert("PIC16F84");
    bench.board().setStuckDataLine(sim::StuckLine::Low);  // the data line never follows data-out
    bench.initPort();
    resetBoxes();

    EXPECT_FALSE(HardwareAnswers());
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].line1, "Hardware Fault");
    EXPECT_EQ(shownMessages()[0].line2, "Check power, connections and port!");
    EXPECT_EQ(recorder().bells, 1);
}

TEST_F(CoreFrontEnd, FileDialogsAreAskedOfTheFrontEndAndTheirAnswerIsUsed) {
    writeDosFile("blink.hex", ":020000000A30C4\n:00000001FF\n");
    recorder().fileAnswers = {path("blink.hex").string()};
    gSettings.OpenFileType = 1;  // a typed name
    OpenProgramFile(0);
    ASSERT_EQ(recorder().asked.size(), 1u);
    EXPECT_EQ(recorder().asked[0], "fileName:Open Program File");
    EXPECT_EQ(gImage.ProgramMemory[0], 0x300A);
    // The loader asks the screen to follow the new image.
    EXPECT_NE(std::find(recorder().redraws.begin(), recorder().redraws.end(), "statusPanel"),
              recorder().redraws.end());
}

TEST_F(CoreFrontEnd, InsertPromptAndCodeProtectWarningKeepTheirOptionBoxes) {
    gDevice.Name = "PIC14000";
    gDevice.PinCount = 28;
    ShowInsertPrompt = true;
    recorder().promptAnswers = {{false, false}};
    EXPECT_EQ(InsertPrompt(), 0);
    ASSERT_EQ(recorder().asked.size(), 1u);
    EXPECT_EQ(recorder().asked.back(), "insert:PIC14000:adaptor");
    EXPECT_FALSE(ShowInsertPrompt);
    EXPECT_EQ(InsertPrompt(), 0);  // cleared: not shown again
    EXPECT_EQ(recorder().asked.size(), 1u);

    gDevice.WarnCodeProtect = 1;
    gDevice.CP0Mask = 0x10;
    gDevice.CP1Mask = 0x20;
    gImage.ConfigWord = 0x3FFF;
    EXPECT_EQ(CodeProtectWarning(), 0);  // nothing protected: nothing asked
    EXPECT_EQ(recorder().asked.size(), 1u);
    gImage.ConfigWord = 0x3FEF;
    recorder().promptAnswers.push_back({true, true});
    EXPECT_EQ(CodeProtectWarning(), 1);
    ASSERT_EQ(recorder().asked.size(), 2u);
    EXPECT_EQ(recorder().asked.back(), "codeProtect");
    EXPECT_EQ(gDevice.WarnCodeProtect, 1);
}

TEST_F(CoreFrontEnd, GuardsPutKeyEventsAndPowerBackWhenSomethingThrows) {
    testing::SimBench bench;
    auto& part = bench.insert("PIC16F84");
    bench.initPort();
    EnableKeyEvents();
    EXPECT_THROW(
        {
            KeyEventsOff keysOff;
            EXPECT_FALSE(keyEventsEnabled());
            PoweredUp powered;
            EXPECT_TRUE(part.inProgrammingMode());
            throw std::runtime_error("failure inside an operation");
        },
        std::runtime_error);
    EXPECT_TRUE(keyEventsEnabled());
    EXPECT_FALSE(part.inProgrammingMode());
    ASSERT_FALSE(bench.board().trace().empty());
    EXPECT_EQ(bench.board().trace().back().value, gHardware.StateIdle);
}

TEST(OpResult, MapsToTheOperationsAnswerAndToExitCodes) {
    struct Case {
        OpResult result;
        int part, exit;
    };
    for (const Case& c : {Case{OpResult::Ok, 0, 0}, Case{OpResult::Failed, 1, 1},
                          Case{OpResult::Cancelled, 1, 2}, Case{OpResult::Unsupported, 1, 2},
                          Case{OpResult::HardwareFault, 1, 3}, Case{OpResult::Refused, 1, 2}}) {
        EXPECT_EQ(partResult(c.result), c.part);
        EXPECT_EQ(exitCodeFor(c.result), c.exit);
    }
}

}  // namespace
}  // namespace tolmak

// A device command the user stops between two words: the part is powered down with its lines
// idle, it holds what was done up to there, a part with factory calibration has it back, and the
// user is told so.
#include <gtest/gtest.h>

#include "command_bench.h"
#include "fullscreen/text_front_end.h"
#include "image/hex_text.h"
#include "shell_core/settings.h"
#include "tests/tui/headless_fixture.h"
#include "tests/tui/key_script.h"

namespace tolmak::testing {
namespace {

class CancelTest : public CommandBench {
  protected:
    // An image whose every program word but the last (the calibration's place) is written.
    void fillImage() {
        for (int a = 0; a + 1 < gDevice.ProgramSize; ++a)
            SetProgramWord(a, static_cast<std::uint16_t>(0x2000 + a));
    }
    std::string box() const {
        const ShownMessage m = lastMessage();
        return m.line1 + "|" + m.line2 + "|" + m.line3;
    }
};

TEST_F(CancelTest, AStoppedProgramLeavesThePartPartlyProgrammedWithItsCalibrationBack) {
    const struct {
        const char* device;
        int stopAt;        // the progress address at which the user stops
        const char* more;  // what the report says of the calibration
    } cases[] = {
        {"PIC12F675", 0x200, "Its factory calibration is back."},
        {"PIC16F84A", 0x100, ""},
        {"PIC16F84A", 0, ""},
    };
    for (const auto& c : cases) {
        auto& part = select(c.device);
        const int last = gDevice.ProgramSize - 1;
        const std::uint16_t calibration = part.programWord(static_cast<std::uint32_t>(last));
        const std::uint16_t configBefore = part.configWord();
        fillImage();
        gImage.ConfigWord = 0x3FF0;  // a word that differs from the erased one
        recordingFrontEnd().cancelAtProgress = c.stopAt;
        EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Interrupted) << c.device;
        recordingFrontEnd().cancelAtProgress = -1;
        EXPECT_EQ(box(), "Cancelled at " + hexText(c.stopAt) + " of " +
                             hexText(gDevice.ProgramSize) +
                             ".|Partly programmed, no fuses written.|" + c.more)
            << c.device;
        EXPECT_EQ(lastMessage().kind, kBoxWarning);
        EXPECT_TRUE(linesIdle()) << c.device;
        EXPECT_TRUE(keyEventsEnabled()) << c.device;
        EXPECT_EQ(recordingFrontEnd().progressTotals.front(), gDevice.ProgramSize);
        // Everything before the stop is programmed, nothing from it on.
        for (int a : {0, c.stopAt - 1, c.stopAt, last - 1}) {
            if (a < 0) continue;
            const std::uint16_t want = a < c.stopAt ? 0x2000 + a : 0x3FFF;
            EXPECT_EQ(part.programWord(static_cast<std::uint32_t>(a)), want)
                << c.device << " at " << hexText(a);
        }
        EXPECT_EQ(part.programWord(static_cast<std::uint32_t>(last)), calibration) << c.device;
        // No configuration word was written: the erased one, the factory's bits kept.
        EXPECT_EQ(part.configWord(), configBefore) << c.device;
        EXPECT_TRUE(rules().empty()) << c.device << ": " << rules().front();
        recordingFrontEnd().clear();
    }
}

// Stopped in the verify that follows programming: every word is in, the fuses are not.
TEST_F(CancelTest, AProgramStoppedInItsVerifyIsProgrammedWithoutFuses) {
    auto& part = select("PIC16F84A");
    const std::uint16_t erased = part.configWord();
    fillImage();
    gImage.ConfigWord = 0x3FF0;
    // One ask before the part is touched, one every 16 words of the program pass, then a few of
    // the verify's.
    recordingFrontEnd().cancelAfterAsks = 1 + gDevice.ProgramSize / 16 + 4;
    EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Interrupted);
    const ShownMessage m = lastMessage();
    EXPECT_EQ(m.line1, "Cancelled at 41 of 400.");
    EXPECT_EQ(m.line2, "Programmed, not verified, no fuses.");
    EXPECT_EQ(part.programWord(0x3FE), 0x23FE);
    EXPECT_EQ(part.configWord(), erased);
    EXPECT_TRUE(linesIdle());
    recordingFrontEnd().clear();
}

TEST_F(CancelTest, AStoppedVerifyOrReadLeavesThePartAsItWas) {
    auto& part = select("PIC16F84A");
    fillImage();
    ASSERT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    const std::uint16_t word = part.programWord(0x180);

    recordingFrontEnd().cancelAtProgress = 0x100;
    EXPECT_EQ(run(DeviceCommandId::Verify), OpResult::Interrupted);
    EXPECT_EQ(box(), "Cancelled at 101 of 400.|The part is as it was.|No difference up to there.");
    EXPECT_TRUE(linesIdle());

    recordingFrontEnd().clear();
    recordingFrontEnd().cancelAtProgress = 0x100;
    ClearBuffer();
    EXPECT_EQ(run(DeviceCommandId::Read), OpResult::Interrupted);
    EXPECT_EQ(box(),
              "Cancelled at 101 of 400.|The part is as it was;|the image holds what was read.");
    EXPECT_EQ(GetProgramWord(0x100), 0x2100);  // read
    EXPECT_EQ(GetProgramWord(0x180), 0x3FFF);  // not reached
    EXPECT_EQ(part.programWord(0x180), word);
    EXPECT_TRUE(linesIdle());
    recordingFrontEnd().cancelAtProgress = -1;

    // The blank check shows no address but asks every 16 words all the same.
    recordingFrontEnd().clear();
    ASSERT_EQ(run(DeviceCommandId::Erase), OpResult::Ok);
    recordingFrontEnd().cancelAfterAsks = 3;
    EXPECT_EQ(run(DeviceCommandId::BlankCheck), OpResult::Interrupted);
    EXPECT_EQ(box(), "Cancelled at 40 of 400.|The part is as it was.|");
    EXPECT_TRUE(linesIdle());
    recordingFrontEnd().clear();
}

// On the screen, Esc typed while the command runs stops it; the keys typed after it stay for
// what follows (here the Enter that closes the report). Typed before the part is touched, it
// stops the Program before the erase.
TEST_F(CancelTest, EscOnTheScreenStopsTheCommandAndLeavesTheKeysAfterIt) {
    auto& part = select("PIC16F84A");
    fillImage();
    ASSERT_EQ(run(DeviceCommandId::Program), OpResult::Ok);
    resetToolkit();
    startHeadlessDisplay();
    setEmptyReadLimit(2000);
    {
        FrontEndScope screen(textFrontEnd());
        ShowInsertPrompt = true;
        postKeyScript("Enter Escape Enter");
        EXPECT_EQ(run(DeviceCommandId::Program), OpResult::Interrupted);
    }
    EXPECT_EQ(box(), "Cancelled.|The part is as it was.|");
    EXPECT_EQ(part.programWord(0), 0x2000) << "not erased";
    EXPECT_TRUE(linesIdle());
    EXPECT_TRUE(keyEventsEnabled());
    resetToolkit();
}

}  // namespace
}  // namespace tolmak::testing

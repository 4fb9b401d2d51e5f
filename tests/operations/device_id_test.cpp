// The chip's device ID at 2006h: checked at the start of every device command of a part that has
// one, and read to make the part in the socket current. The simulated parts answer their IDs.
#include "operations/device_id.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "command_bench.h"
#include "fullscreen/text_front_end.h"
#include "operations/calibration.h"
#include "operations/command_options.h"
#include "shell_core/settings.h"
#include "sim/part_faults.h"
#include "sim/part_table.h"
#include "tests/device_id_catalogue.h"
#include "tests/tui/headless_fixture.h"
#include "tests/tui/key_script.h"

namespace tolmak::testing {
namespace {

using Id = DeviceCommandId;

// The shipped catalogue with the IDs of the PIC16F84A and PIC16F877 as the tests expect them,
// and none for the PIC16F876, so that its answer names no catalogue part.
class DeviceIdTest : public CommandBench {
  protected:
    void SetUp() override {
        CommandBench::SetUp();
        const auto path = folder_ / "DEVICE.INI";
        const std::string text = withDeviceIds(
            readText(path), {{"PIC16F84A", "0560"}, {"PIC16F877", "09A0"}, {"PIC16F876", "-"}});
        std::ofstream(path, std::ios::binary) << text;
        recordingFrontEnd().clear();
        gCommandOptions = {};
    }
    void TearDown() override {
        gCommandOptions = {};
        CommandBench::TearDown();
    }
    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The chosen device with another part (or none) in the socket.
    void chooseWithPart(const std::string& device, const std::string& part) {
        select(device);
        bench_->board().insert(part.empty() ? nullptr : sim::makeKnownPart(part));
        recordingFrontEnd().clear();
    }
    bool told(const std::string& line2) const {
        const auto& shown = shownMessages();
        return std::any_of(shown.begin(), shown.end(),
                           [&](const ShownMessage& m) { return m.line2 == line2; });
    }
};

TEST_F(DeviceIdTest, TheCatalogueGivesTheIdsAndFindsTheirParts) {
    select("PIC16F877");
    EXPECT_EQ(gDevice.DeviceId, 0x09A0);
    // A line without the field does not inherit the ID of the device current before it.
    select("PIC16F84");
    EXPECT_EQ(gDevice.DeviceId, 0);
    // The revision bits do not count.
    EXPECT_EQ(cataloguePartWithId(0x0563), "PIC16F84A");
    EXPECT_EQ(cataloguePartWithId(0x09E0), "");
}

TEST_F(DeviceIdTest, AnotherPartAnsweringAsksAndTheAnswerDecides) {
    struct Case {
        const char* device;
        const char* part;
        bool cancel;
        OpResult result;
        const char* warning;  // "" when none is asked
    } cases[] = {
        {"PIC16F84A", "PIC16F84A", false, OpResult::Ok, ""},
        {"PIC16F877", "PIC16F84A", false, OpResult::Ok,
         "PIC16F877 chosen, but the part in the socket answers as PIC16F84A (device ID 0564)."},
        {"PIC16F877", "PIC16F84A", true, OpResult::Cancelled,
         "PIC16F877 chosen, but the part in the socket answers as PIC16F84A (device ID 0564)."},
        // An ID that no catalogue part has is named by its word.
        {"PIC16F877", "PIC16F876", true, OpResult::Cancelled,
         "PIC16F877 chosen, but the part in the socket answers device ID 09E6, which no device "
         "of DEVICE.INI has."},
        // A part without an ID in the catalogue is not asked, whatever sits in the socket.
        {"PIC16F84", "PIC16F877", false, OpResult::Ok, ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.device) + " with " + c.part;
        chooseWithPart(c.device, c.part);
        // The insert picture, then the Warning.
        recordingFrontEnd().promptAnswers = {PromptAnswer{}, PromptAnswer{c.cancel, false}};
        EXPECT_EQ(run(Id::BlankCheck), c.result) << what;
        std::vector<std::string> asked = {"insert:" + std::string(c.device)};
        if (*c.warning) asked.push_back("otherPart:" + std::string(c.warning));
        EXPECT_EQ(recordingFrontEnd().asked, asked) << what;
        // Cancelled: the blank check never ran; otherwise it reported.
        EXPECT_EQ(told("Device Blank "), c.result == OpResult::Ok) << what;
        EXPECT_TRUE(linesIdle()) << what;
        EXPECT_TRUE(keyEventsEnabled()) << what;
    }
}

// The same through the full-screen program's own dialogs, answered by keys: Enter on the insert
// picture, then Tab Enter (Continue), Enter or Esc (Cancel) on the Warning, then Enter on the
// result.
TEST_F(DeviceIdTest, TheFullScreenWarningContinuesOrCancelsByKey) {
    const struct {
        const char* keys;
        OpResult result;
    } cases[] = {{"Enter Tab Enter Enter", OpResult::Ok},
                 {"Enter Escape", OpResult::Cancelled},
                 {"Enter Enter", OpResult::Cancelled}};
    for (const auto& c : cases) {
        chooseWithPart("PIC16F877", "PIC16F84A");
        resetToolkit();
        startHeadlessDisplay();
        setEmptyReadLimit(2000);
        FrontEndScope screen(textFrontEnd());
        ShowInsertPrompt = true;
        postKeyScript(c.keys);
        EXPECT_EQ(run(Id::BlankCheck), c.result) << c.keys;
        EXPECT_EQ(told("Device Blank "), c.result == OpResult::Ok) << c.keys;
        EXPECT_TRUE(linesIdle()) << c.keys;
        EXPECT_TRUE(keyEventsEnabled()) << c.keys;
    }
    resetToolkit();
}

TEST_F(DeviceIdTest, NothingSensibleIsAHardwareFaultAndNothingElseRuns) {
    // An empty socket reads all ones; a part without an ID answers no device field.
    for (const char* part : {"", "PIC16F84"}) {
        chooseWithPart("PIC16F84A", part);
        EXPECT_EQ(run(Id::Read), OpResult::HardwareFault) << part;
        ASSERT_FALSE(shownMessages().empty());
        EXPECT_EQ(lastMessage().line1, "Hardware Fault") << part;
        EXPECT_EQ(lastMessage().line2, "Check power, connections and port!") << part;
        EXPECT_EQ(shownMessages().size(), 1u) << "the read did not run: " << part;
        EXPECT_EQ(recordingFrontEnd().bells, 1) << part;
        EXPECT_TRUE(linesIdle()) << part;
    }
}

TEST_F(DeviceIdTest, DetectDeviceMakesTheAnsweringPartCurrent) {
    const char* hint = "An MCLR-off flash part answers only";
    struct Case {
        const char* before;  // the device current before
        const char* part;
        const char* faults;
        OpResult result;
        const char* current;  // the device afterwards
        const char* line1;    // of the last box
    } cases[] = {
        {"PIC16F84", "PIC16F877", "", OpResult::Ok, "PIC16F877", "Detected PIC16F877"},
        {"PIC16F84", "PIC12F675", "", OpResult::Ok, "PIC12F675", "Detected PIC12F675"},
        {"PIC16F84", "PIC16F877A", "", OpResult::Ok, "PIC16F877A", "Detected PIC16F877A"},
        {"PIC16F84", "PIC16F876", "", OpResult::Refused, "PIC16F84",
         "The part answers device ID 09E6,"},
        // Nothing answers: with an old device current, the hint that a flash part with MCLR off
        // needs a flash device chosen first; with a flash device current, that was tried.
        {"PIC16F84", "", "", OpResult::HardwareFault, "PIC16F84", hint},
        {"PIC16F84", "PIC12F675", "intosc-nomclr", OpResult::HardwareFault, "PIC16F84", hint},
        {"PIC12F675", "", "", OpResult::HardwareFault, "PIC12F675", "Hardware Fault"},
        {"PIC12F629", "PIC12F675", "intosc-nomclr", OpResult::Ok, "PIC12F675",
         "Detected PIC12F675"},
    };
    for (const Case& c : cases) {
        chooseWithPart(c.before, c.part);
        if (*c.faults) {
            sim::PartFaults faults;
            std::string error;
            ASSERT_TRUE(sim::parsePartFaults(c.faults, faults, error)) << error;
            sim::applyPartFaults(*bench_->board().part(), faults);
        }
        shownMessages().clear();
        EXPECT_EQ(DetectDevice(), c.result) << c.part;
        EXPECT_EQ(gDevice.Name, c.current) << c.part;
        EXPECT_EQ(lastMessage().line1, c.line1) << c.part;
        EXPECT_TRUE(linesIdle()) << c.part;
        EXPECT_TRUE(keyEventsEnabled()) << c.part;
    }
    // The detected part's own ID is what the next command checks.
    chooseWithPart("PIC16F84", "PIC16F877");
    ASSERT_EQ(DetectDevice(), OpResult::Ok);
    EXPECT_EQ(gDevice.DeviceId, 0x09A0);
    // The box names the word the part answered, its revision bits with it.
    EXPECT_EQ(lastMessage().line2, "(device ID 09A7)");
    recordingFrontEnd().clear();
    EXPECT_EQ(run(Id::BlankCheck), OpResult::Ok);
    EXPECT_EQ(recordingFrontEnd().asked, std::vector<std::string>{"insert:PIC16F877"});
}

TEST_F(DeviceIdTest, DetectionEntersAsTheCurrentDeviceDoesAndSupplyFirstOtherwise) {
    const auto catalogue = readCatalogue();
    ASSERT_TRUE(catalogue);
    select("PIC16F84");
    EXPECT_EQ(detectionEntryOrders(), std::vector<EntryOrder>{EntryOrder::VddThenVpp});
    select("PIC12F675");
    EXPECT_EQ(detectionEntryOrders(),
              (std::vector<EntryOrder>{EntryOrder::VppThenVdd, EntryOrder::VddThenVpp}));
    // A part set to its internal oscillator with MCLR off, with such a device current, is found
    // without ever being given its supply first (it would run its program).
    {
        chooseWithPart("PIC12F675", "PIC12F675");
        sim::PartFaults trap;
        std::string error;
        ASSERT_TRUE(sim::parsePartFaults("intosc-nomclr", trap, error)) << error;
        sim::applyPartFaults(*bench_->board().part(), trap);
        const Detection found = detectPart(*catalogue);
        EXPECT_EQ(found.name, "PIC12F675");
        EXPECT_TRUE(rules().empty()) << rules().front();
    }
    // An old part without an ID is never given the programming voltage before its supply.
    for (const char* device : {"PIC16F84", "PIC16F877"}) {
        chooseWithPart(device, "PIC16F84");
        EXPECT_FALSE(detectPart(*catalogue).answered) << device;
        EXPECT_TRUE(rules().empty()) << device << ": " << rules().front();
    }
    // The device is left as it was by a detection that tried both orders.
    chooseWithPart("PIC12F675", "");
    const DeviceDescriptor before = gDevice;
    EXPECT_FALSE(detectPart(*catalogue).answered);
    EXPECT_EQ(gDevice.Family, before.Family);
    EXPECT_EQ(gDevice.Name, before.Name);
}

TEST(UserOscillatorCalibration, TheRunsValueWinsOverTheSettingsOne) {
    gSettings = Settings{};
    gCommandOptions = {};
    EXPECT_EQ(userOscillatorCalibration(), std::nullopt);
    gSettings.OscCal = 0x3480;
    EXPECT_EQ(userOscillatorCalibration(), std::optional<std::uint16_t>(0x3480));
    gCommandOptions.OscillatorCalibration = 0x3470;
    EXPECT_EQ(userOscillatorCalibration(), std::optional<std::uint16_t>(0x3470));
    gCommandOptions = {};
    gSettings = Settings{};
}

}  // namespace
}  // namespace tolmak::testing

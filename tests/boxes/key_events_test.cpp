#include "shell_core/key_events.h"

#include "shell_core/settings.h"
#include "tests/tui/headless_fixture.h"
#include "tui/keyboard.h"

namespace tolmak {
namespace {

constexpr std::uint8_t kScanF2 = kScanF1 + 1;
constexpr std::uint8_t kScanF4 = kScanF1 + 3;
constexpr std::uint8_t kScanF5 = kScanF1 + 4;

class KeyEventsTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        clearKeyBindings();
        gShell.ExtendedKeysPresent = 1;
    }
    void TearDown() override {
        clearKeyBindings();
        gShell.ExtendedKeysPresent = 1;
        HeadlessTest::TearDown();
    }
    // Reads until the posted keys are used up and returns what reached the reader.
    static std::string readAll() {
        std::string read;
        while (keyboardInputWaiting()) read += readKey();
        return read;
    }
    int bindCounter(std::uint8_t scan, KeyMatch match, int state = 0, bool extended = false) {
        counts_.push_back(0);
        const std::size_t i = counts_.size() - 1;
        return bindKey({scan, match, state, [this, i] { ++counts_[i]; }, extended});
    }
    std::vector<int> counts_;
};

TEST_F(KeyEventsTest, ABoundKeyNeverReachesAReaderAndRunsAtTheEventPoint) {
    counts_.reserve(8);
    bindCounter(kScanF4, KeyMatch::ScanOnly);
    EnableKeyEvents();
    press({"a", "F4", "b", "F4", "S-F4"});
    EXPECT_EQ(readAll(), "ab");
    // Three presses, but a key remembers one press that has not run.
    EXPECT_EQ(pendingKeyEvents(), 1);
    EXPECT_EQ(runKeyEvents(), 1);
    EXPECT_EQ(counts_[0], 1);
    EXPECT_EQ(runKeyEvents(), 0);
}

TEST_F(KeyEventsTest, WhileOffTheKeysAreOrdinaryAndSwitchingOffDropsPresses) {
    counts_.reserve(8);
    bindCounter(kScanF1, KeyMatch::ScanOnly);
    press({"F1"});
    EXPECT_EQ(readAll(), kKeyF1);
    EnableKeyEvents();
    press({"F1"});
    EXPECT_EQ(readAll(), "");
    DisableKeyEvents();
    EXPECT_EQ(pendingKeyEvents(), 0);
    EXPECT_EQ(runKeyEvents(), 0);
    EXPECT_EQ(counts_[0], 0);
    EXPECT_FALSE(keyEventsEnabled());
}

TEST_F(KeyEventsTest, PageKeysMatchTheirFourStateValuesOnly) {
    counts_.reserve(8);
    for (int state : {0x80, 0xA0, 0x00, 0x20})
        bindCounter(kScanPageUp, KeyMatch::ScanAndState, state);
    EnableKeyEvents();
    press({"PageUp"});
    EXPECT_EQ(readAll(), "");
    EXPECT_EQ(runKeyEvents(), 1);
    EXPECT_EQ(counts_[0], 1);

    setKeyboardFlags(kFlagNumLock);
    press({"PageUp"});
    readAll();
    runKeyEvents();
    EXPECT_EQ(counts_[1], 1);

    // With Shift, Ctrl, Alt or Caps Lock the key is not bound and reaches the reader.
    setKeyboardFlags(0);
    press({"S-PageUp", "C-PageUp", "M-PageUp"});
    EXPECT_EQ(readAll(), kKeyPageUp + extendedKey(0x84) + extendedKey(0x99));
    setKeyboardFlags(kFlagCapsLock);
    press({"PageUp"});
    EXPECT_EQ(readAll(), kKeyPageUp);
    EXPECT_EQ(runKeyEvents(), 0);
}

TEST_F(KeyEventsTest, ArrowsPageTheViewsButMoveThroughAnOpenMenu) {
    counts_.reserve(8);
    bindCounter(kScanDown, KeyMatch::ScanWithoutMarker);
    EnableKeyEvents();
    press({"Down"});
    EXPECT_EQ(readAll(), "");
    EXPECT_EQ(runKeyEvents(), 1);

    MenuItemDefine(1, 0, 1, "File", 1);
    MenuItemDefine(1, 1, 1, "Open", 1);
    MenuItemDefine(1, 2, 1, "Save", 1);
    MenuColours(0, 7, 0, 7, 0, 7, 15, 0, 8, 7, 15, 15);
    MenuDrawBar();
    press({"M-f", "Down", "Enter"});
    MenuPoll();
    EXPECT_EQ(MenuChoice(1), 1);
    EXPECT_EQ(MenuChoice(2), 2);
    EXPECT_EQ(runKeyEvents(), 0);
    EXPECT_EQ(counts_[0], 1);
    EXPECT_FALSE(arrowKeysExtended());
}

TEST_F(KeyEventsTest, FunctionKeysElevenAndTwelveNeedExtendedKeys) {
    counts_.reserve(8);
    bindCounter(kScanF11, KeyMatch::ScanOnly, 0, true);
    EnableKeyEvents();
    gShell.ExtendedKeysPresent = 0;
    press({"F11"});
    EXPECT_EQ(readAll(), extendedKey(0x85));
    gShell.ExtendedKeysPresent = 1;
    press({"F11"});
    EXPECT_EQ(readAll(), "");
    EXPECT_EQ(runKeyEvents(), 1);
}

TEST_F(KeyEventsTest, ACommandIsNotStartedAgainByItsOwnKeyWhileItRuns) {
    int runs = 0;
    int nested = -1;
    bindKey({kScanF5, KeyMatch::ScanOnly, 0, [&] {
                 ++runs;
                 press({"F5"});
                 readAll();
                 nested = runKeyEvents();
             }});
    EnableKeyEvents();
    press({"F5"});
    readAll();
    EXPECT_EQ(runKeyEvents(), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(runs, 1);
    // The press made while it ran waits for the next event point.
    EXPECT_EQ(runKeyEvents(), 1);
    EXPECT_EQ(runs, 2);
}

TEST_F(KeyEventsTest, WorksWithoutAnyDisplay) {
    stopDisplay();
    counts_.reserve(8);
    bindCounter(kScanF2, KeyMatch::ScanOnly);
    DisableKeyEvents();
    EXPECT_FALSE(keyEventsEnabled());
    EnableKeyEvents();
    EXPECT_TRUE(keyEventsEnabled());
    EXPECT_EQ(runKeyEvents(), 0);
}

}  // namespace
}  // namespace tolmak

#pragma once
// The settings dialogs on the headless grid: toolkit, device, image, settings and wiring at their
// start values, the recorder as front end (so that redraws are logged), and key scripts.
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tests/tui/headless_fixture.h"
#include "tests/tui/key_script.h"

namespace tolmak::testing {

class DialogFixture : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        restart();
    }
    void TearDown() override {
        clearKeyBindings();
        HeadlessTest::TearDown();
    }
    // Everything back to its start values, for the next case of a table.
    void restart() {
        resetToolkit();
        startHeadlessDisplay();
        setEmptyReadLimit(2000);
        resetBoxes();
        clearKeyBindings();
        recordingFrontEnd().clear();
        gDevice = DeviceDescriptor{};
        gImage.ConfigWord = 0x3FFF;
        gImage.BlankValue = 0x3FFF;
        gSettings = Settings{};
        gHardware = HardwareProfile{};
    }
    static void keys(const std::string& script) { postKeyScript(script); }
    // Whether the option box drawn at a screen cell is marked.
    static bool marked(int row, int column) { return ch(row, column + 1) == kCharDiamond; }
};

}  // namespace tolmak::testing

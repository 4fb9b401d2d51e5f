#pragma once
// The main screen's pieces on the headless grid, drawn by the text front end, with the image, the
// device and the settings at their start values (a blank PIC16C84 without fuse masks).
#include "catalogue/device_descriptor.h"
#include "fullscreen/status_panel.h"
#include "fullscreen/text_front_end.h"
#include "fullscreen/view_state.h"
#include "image/memory_image.h"
#include "operations/status_lines.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "tests/tui/headless_fixture.h"

namespace tolmak::testing {

class MainScreenTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        previous_ = setFrontEnd(&textFrontEnd());
        resetBoxes();
        clearKeyBindings();
        gDevice = DeviceDescriptor{};
        gImage = MemoryImage{};
        gViews = ViewState{};
        gSettings = Settings{};
        gImage.BlankValue = blankValueForFamily(gDevice.Family);
        ClearBuffer();
        StatusPanelOpen = false;
        Checksum = 0;
    }
    void TearDown() override {
        clearKeyBindings();
        resetBoxes();
        setFrontEnd(previous_);
        HeadlessTest::TearDown();
    }
    // A device of the given size and family with a blank image.
    static void useDevice(int programSize, int dataSize, int family = kFamilyEeprom14) {
        gDevice.ProgramSize = static_cast<std::int16_t>(programSize);
        gDevice.DataSize = static_cast<std::int16_t>(dataSize);
        gDevice.Family = static_cast<std::int16_t>(family);
        gImage.BlankValue = blankValueForFamily(family);
        ClearBuffer();
    }

  private:
    FrontEnd* previous_ = nullptr;
};

}  // namespace tolmak::testing

#include "operations/operation_frame.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "operations/calibration.h"
#include "operations/status_lines.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

bool ShowInsertPrompt = true;

namespace {

// The code-protection warning's "show next time" answer. It holds until a device is made
// current again, which reads the catalogue's Warn field afresh; the device record itself keeps
// what the catalogue says.
struct CodeProtectAnswer {
    bool quiet = false;
    unsigned selection = 0;
};
CodeProtectAnswer gCodeProtectAnswer;

bool codeProtectWarningQuiet() {
    return gCodeProtectAnswer.quiet && gCodeProtectAnswer.selection == devicesMadeCurrent();
}

}  // namespace

int InsertPrompt() {
    if (gSettings.ShowPositionWindow == 0 || !ShowInsertPrompt) return 0;
    const InsertPicture picture{gDevice.Name, gDevice.PinCount, deviceTraits(gDevice).needsAdaptor};
    const PromptAnswer answer = frontEnd().insertPrompt(picture);
    ShowInsertPrompt = answer.showNextTime;
    return answer.cancelled ? 1 : 0;
}

int CodeProtectWarning() {
    if (gDevice.WarnCodeProtect == 0 || codeProtectWarningQuiet()) return 0;
    const unsigned cp = gDevice.CP0Mask | gDevice.CP1Mask;
    if ((gImage.ConfigWord & cp) == cp) return 0;
    const PromptAnswer answer = frontEnd().codeProtectWarning(true);
    gCodeProtectAnswer = {!answer.showNextTime, devicesMadeCurrent()};
    return answer.cancelled ? 1 : 0;
}

// ---- Device selection, shown through the front end

namespace {

constexpr int kOpenViewsAfresh = 0;
constexpr int kRedrawViews = 1;

}  // namespace

void showDeviceChange(const DeviceChange& change) {
    if (change.made)
        frontEnd().deviceMadeCurrent(gDevice.Name, gDevice.DataSize > 0, change.showName);
    if (change.nameChanged) ShowInsertPrompt = true;
    for (const BoxText& box : change.messages)
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
}

bool MakeDeviceCurrent(int k) {
    const DeviceChange change = makeDeviceLineCurrent(k);
    showDeviceChange(change);
    return change.made;
}

void SelectDevice(int mode) {
    KeyEventsOff keysOff;
    const Selection selection =
        mode == kSelectByName ? selectDeviceByName() : catalogueForChooser();
    showDeviceChange(selection);
    if (!selection.catalogueRead) return;
    if (mode != kSelectByName) DeviceChooser(selection.names);

    // Both views go back to their first line before anything is redrawn, so that they never
    // show the lines the last device was scrolled to (past the end of a smaller device).
    const bool scrolled = ViewsToTop(true, true);
    if (gDevice.Name != selection.before) {
        // What was read of the last part's factory calibration says nothing of the next one.
        gCalibration = PartCalibration{};
        UpdateIdWords();
        StatusPanel();
        ShowProgramView(kOpenViewsAfresh);
    } else if (scrolled) {
        ShowProgramView(kRedrawViews);
    }
}

}  // namespace tolmak

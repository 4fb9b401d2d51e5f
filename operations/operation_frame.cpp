#include "operations/operation_frame.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "image/view_state.h"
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

// ---- Device selection and program file loads, shown through the front end

namespace {

constexpr int kOpenViewsAfresh = 0;
constexpr int kRedrawViews = 1;

}  // namespace

void SelectDevice(int mode) {
    KeyEventsOff keysOff;
    const Selection selection =
        mode == kSelectByName ? selectDeviceByName() : catalogueForChooser();
    for (const BoxText& box : selection.messages)
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
    if (!selection.catalogueRead) return;
    if (mode != kSelectByName) DeviceChooser(selection.names);

    // Both views go back to their first line before anything is redrawn, so that they never
    // show the lines the last device was scrolled to (past the end of a smaller device).
    const bool scrolled = gViews.ProgViewTop != 0 || gViews.DataViewTop != 0;
    gViews.ProgViewTop = 0;
    gViews.DataViewTop = 0;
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

void openProgramFileNamed(std::string name, int byName) {
    // A change of device clears the image and redraws the panel and views inside the selection;
    // the file's image replaces it after.
    const HexLoad load = LoadProgramFile(std::move(name), byName, [](const std::string& device) {
        gDevice.Name = device;
        SelectDevice(kSelectByName);
    });
    for (const BoxText& box : load.messages)
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
    // A load by name is redrawn by its caller, once whatever else it loads is in; a file not
    // loaded changed nothing to redraw.
    if (!load.attempted || load.outcome != HexReadOutcome::Loaded || byName) return;
    gViews.ProgViewTop = 0;
    ShowProgramView(kOpenViewsAfresh);
    UpdateIdWords();
    StatusPanel();
}

void OpenProgramFile(int byName) {
    const std::string offered = "." + gSettings.ProgramExtension;
    std::string name;
    if (byName) {
        name = gSettings.LastUsedProgFile + offered;
    } else if (gSettings.OpenFileType == 1) {
        name = FileNameDialog("Open Program File", offered);
    } else {
        name = FileListDialog(" Open Program File ", "*" + offered);
    }
    openProgramFileNamed(std::move(name), byName);
}

}  // namespace tolmak

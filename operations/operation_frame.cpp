#include "operations/operation_frame.h"

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "shell/settings.h"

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

}  // namespace tolmak

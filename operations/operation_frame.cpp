#include "operations/operation_frame.h"

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "shell/settings.h"

namespace tolmak {

bool ShowInsertPrompt = true;

namespace {

constexpr int kMaxSocketPins = 40;

}  // namespace

int InsertPrompt() {
    if (gSettings.ShowPositionWindow == 0 || !ShowInsertPrompt) return 0;
    const InsertPicture picture{gDevice.Name, gDevice.PinCount,
                                gDevice.PinCount > kMaxSocketPins || gDevice.Name == "PIC14000"};
    const PromptAnswer answer = frontEnd().insertPrompt(picture);
    ShowInsertPrompt = answer.showNextTime;
    return answer.cancelled ? 1 : 0;
}

int CodeProtectWarning() {
    if (gDevice.WarnCodeProtect == 0) return 0;
    const unsigned cp = gDevice.CP0Mask | gDevice.CP1Mask;
    if ((gImage.ConfigWord & cp) == cp) return 0;
    const PromptAnswer answer = frontEnd().codeProtectWarning(gDevice.WarnCodeProtect != 0);
    gDevice.WarnCodeProtect = answer.showNextTime ? 1 : 0;
    return answer.cancelled ? 1 : 0;
}

}  // namespace tolmak

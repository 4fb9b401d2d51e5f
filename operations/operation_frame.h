#pragma once
#include <string>

#include "catalogue/device_catalogue.h"
#include "shell_core/front_end.h"

namespace tolmak {

// The chip-insertion picture is shown before the next device command.
extern bool ShowInsertPrompt;

// Makes a device current, by name (mode 1, the current Name) or through the chooser, tells the
// user what the catalogue said, and redraws the panel and the views after a change of device.
void SelectDevice(int mode);
// Makes device line k of the catalogue current and shows what that did (the name on the top
// line, a refusal's box); false when the choice was refused.
bool MakeDeviceCurrent(int k);
// Shows what making a device current did: the front end hears of the device, a changed name
// arms the insertion picture again, and the boxes are shown.
void showDeviceChange(const DeviceChange& change);

// The picture that shows how to insert the chip; 1 when the user cancels, else 0.
int InsertPrompt();
// The warning before code-protected programming; 1 when the user cancels, else 0.
int CodeProtectWarning();

namespace text {
// The text interface's picture and warning dialogs.
PromptAnswer InsertPrompt(const InsertPicture& picture);
PromptAnswer CodeProtectWarning(bool showNextTime);
PromptAnswer OtherPartWarning(const std::string& line1, const std::string& line2,
                              const std::string& line3);
}  // namespace text

}  // namespace tolmak

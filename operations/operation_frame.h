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

// Loads a program HEX file: byName 1 loads the remembered file, 0 asks the user for one. Tells
// the user what the load found; an asked-for load redraws the views and the panel.
void OpenProgramFile(int byName);
// The same once the name is known (from the remembered names or from a dialog).
void openProgramFileNamed(std::string name, int byName);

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

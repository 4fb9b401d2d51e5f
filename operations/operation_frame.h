#pragma once
#include "shell/front_end.h"

namespace tolmak {

// The chip-insertion picture is shown before the next device command.
extern bool ShowInsertPrompt;

// The picture that shows how to insert the chip; 1 when the user cancels, else 0.
int InsertPrompt();
// The warning before code-protected programming; 1 when the user cancels, else 0.
int CodeProtectWarning();

namespace text {
// The text interface's picture and warning dialogs.
PromptAnswer InsertPrompt(const InsertPicture& picture);
PromptAnswer CodeProtectWarning(bool showNextTime);
}  // namespace text

}  // namespace tolmak

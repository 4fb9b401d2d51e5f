#pragma once

namespace tolmak {

// The chip-insertion picture is shown before the next device command.
extern bool ShowInsertPrompt;

}  // namespace tolmak

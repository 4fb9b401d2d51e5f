#pragma once
// The six device commands of the function keys F4 to F9: Program, Verify, Read, Blank check,
// Program fuses and Erase, each run by one frame (insert picture, code-protect warning, support
// and hardware check, then its steps). The full-screen program and batch mode run the same rows.
#include <cstdint>
#include <optional>
#include <string>

#include "operations/op_result.h"

namespace tolmak {

enum class DeviceCommandId { Program, Verify, Read, BlankCheck, ProgramFuses, Erase };

// Where a command asks before programming code protection: before the hardware check, after it,
// or not at all.
enum class WarningAt { None, BeforeCheck, AfterCheck };

// One device command as a row: the frame reads the row and runs its steps.
struct DeviceCommandRow {
    DeviceCommandId id;
    const char* key;
    const char* label;
    bool needsErasablePart;  // does nothing at all on a part its family cannot erase
    WarningAt warning;
    OpResult (*steps)();
};

const DeviceCommandRow& deviceCommandRow(DeviceCommandId id);

// What the command running (or the last one) found out about the part, for the production log
// and batch mode's closing line; cleared as each command starts.
struct CommandNotes {
    std::optional<std::uint16_t> deviceIdWord;  // the ID word the part answered
    std::optional<std::int32_t> serialWritten;  // the serial number that went into the image
    bool erased = false;                        // the command erased the part
    std::optional<int> cancelledAt;             // the word before which the user stopped it
    int cancelledOf = 0;                        // of how many in that pass
};
CommandNotes& commandNotes();

// Runs one command through the frame; how it ended. A command that finds another one running
// is not started (Cancelled); Erase on a part its family cannot erase does nothing
// (Unsupported).
OpResult runDeviceCommand(DeviceCommandId id);
// Whether a device command is running now.
bool deviceCommandRunning();
// Refuses a family this hardware cannot program, then checks the programmer; false with the
// reason in `refusal` when the command must not go on.
bool SupportCheck(OpResult& refusal);
// Switches key events off for the rest of the command and checks the programmer; on a fault the
// bell rings, the user is told, and false comes back.
bool HardwareAnswers();
// Tells the user, as a failed hardware check does, that the programmer or the part in its socket
// does not answer (the bell and the "Hardware Fault" box), with what was asked as a third line.
void reportHardwareFault(const std::string& line3 = "");

// Runs one command as the function keys do: through the frame, then its line in the production
// log of the settings (LogFile), if there is one. How it ended.
OpResult runLoggedCommand(DeviceCommandId id);

// The handlers bound to F4 to F9: each a complete user command, logged.
void ProgramCommand();
void VerifyCommand();
void ReadCommand();
void BlankCheckCommand();
void ProgramFusesCommand();
void EraseCommand();

}  // namespace tolmak

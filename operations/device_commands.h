#pragma once
// The six device commands of the function keys F4 to F9: Program, Verify, Read, Blank check,
// Program fuses and Erase, each run by one frame (insert picture, code-protect warning, support
// and hardware check, then its steps). The full-screen program and batch mode run the same rows.
#include "operations/op_result.h"

namespace tolmak {

enum class DeviceCommandId { Program, Verify, Read, BlankCheck, ProgramFuses, Erase };

// Runs one command through the frame; how it ended.
OpResult runDeviceCommand(DeviceCommandId id);

// The handlers bound to F4 to F9: each a complete user command.
void ProgramCommand();
void VerifyCommand();
void ReadCommand();
void BlankCheckCommand();
void ProgramFusesCommand();
void EraseCommand();

}  // namespace tolmak

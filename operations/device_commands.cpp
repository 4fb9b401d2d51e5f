#include "operations/device_commands.h"

namespace tolmak {

// LATER: the frame and the steps of the six commands.
OpResult runDeviceCommand(DeviceCommandId) {
    return OpResult::Ok;
}

void ProgramCommand() {
    runDeviceCommand(DeviceCommandId::Program);
}
void VerifyCommand() {
    runDeviceCommand(DeviceCommandId::Verify);
}
void ReadCommand() {
    runDeviceCommand(DeviceCommandId::Read);
}
void BlankCheckCommand() {
    runDeviceCommand(DeviceCommandId::BlankCheck);
}
void ProgramFusesCommand() {
    runDeviceCommand(DeviceCommandId::ProgramFuses);
}
void EraseCommand() {
    runDeviceCommand(DeviceCommandId::Erase);
}

}  // namespace tolmak

#include "operations/device_commands.h"

#include <array>
#include <ctime>

#include "catalogue/device_descriptor.h"
#include "catalogue/device_traits.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "operations/command_options.h"
#include "operations/device_id.h"
#include "operations/device_operations.h"
#include "operations/operation_frame.h"
#include "operations/production_log.h"
#include "operations/serial_number.h"
#include "operations/status_lines.h"
#include "platform/time_of_day.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr double kErasingSeconds = 1;
constexpr int kRedrawOnly = 1;
constexpr int kOpenAfresh = 0;

OpResult programSteps() {
    const bool serialNumbers = gCommandOptions.SerialNumbers;
    // The number is reserved in SN.INI before the part is touched: a part is never programmed
    // with a number that is not stored as used.
    if (serialNumbers && !ApplySerialNumber(0)) return OpResult::Refused;
    if (serialNumbers && serialNumberFitsImage())
        commandNotes().serialWritten = gSerial.SerialNumber;
    const OpResult result = ProgramDevice();
    if (serialNumbers) {
        if (result == OpResult::Ok) {
            ApplySerialNumber(1);
        } else {
            ReturnSerialNumber();
        }
    }
    ShowProgramView(kRedrawOnly);
    // What was read of the part's factory calibration shows, also when Program was refused.
    StatusPanel();
    return result;
}

OpResult readSteps() {
    const OpResult result = ReadDevice();
    gImage.ProgramTitle = "Program Data";
    gImage.DataTitle = "EE Data";
    ViewsToTop(true, false);
    ShowProgramView(kOpenAfresh);  // the data view follows
    UpdateIdWords();
    StatusPanel();
    return result;
}

OpResult eraseSteps() {
    const char* text = familyTraits(gDevice.Family).erasingText;
    MessageBox(kBoxInfo, kErasingSeconds, "", text != nullptr ? text : "Erasing " + gDevice.Name,
               "");
    const OpResult result = EraseDevice();
    // The erase read the part's factory calibration first; the panel shows it.
    StatusPanel();
    if (result != OpResult::Ok) return result;
    return gSettings.BlankCheckAfterErase == 1 ? BlankCheck() : OpResult::Ok;
}

constexpr std::array<DeviceCommandRow, 6> kRows{{
    {DeviceCommandId::Program, "F4", "Program", false, WarningAt::BeforeCheck, programSteps},
    {DeviceCommandId::Verify, "F5", "Verify", false, WarningAt::None, VerifyDevice},
    {DeviceCommandId::Read, "F6", "Read", false, WarningAt::None, readSteps},
    {DeviceCommandId::BlankCheck, "F7", "Bl.Check", false, WarningAt::None, BlankCheck},
    {DeviceCommandId::ProgramFuses, "F8", "P.Fuses", false, WarningAt::AfterCheck, ProgramFuses},
    {DeviceCommandId::Erase, "F9", "Erase", true, WarningAt::None, eraseSteps},
}};

bool gCommandRunning = false;

// True while a command runs, so that no second one starts inside it.
class CommandRunning {
  public:
    CommandRunning() { gCommandRunning = true; }
    ~CommandRunning() { gCommandRunning = false; }
    CommandRunning(const CommandRunning&) = delete;
    CommandRunning& operator=(const CommandRunning&) = delete;
};

}  // namespace

const DeviceCommandRow& deviceCommandRow(DeviceCommandId id) {
    for (const DeviceCommandRow& row : kRows) {
        if (row.id == id) return row;
    }
    return kRows.front();
}

CommandNotes& commandNotes() {
    static CommandNotes notes;
    return notes;
}

bool deviceCommandRunning() {
    return gCommandRunning;
}

bool SupportCheck(OpResult& refusal) {
    if (!familyTraits(gDevice.Family).programmable) {
        MessageBox(kBoxMessage, kModeEscOnly, "Sorry, for this device", "QUORAN",
                   " hardware must be used.");
        refusal = OpResult::Unsupported;
        return false;
    }
    if (!HardwareAnswers()) {
        refusal = OpResult::HardwareFault;
        return false;
    }
    return true;
}

bool HardwareAnswers() {
    // Key events stay off from the check to the end of the command, which switches them on
    // again (runDeviceCommand): a bound key must not start another command in between.
    DisableKeyEvents();
    const HardwareCheck check = CheckHardware();
    if (check) return true;
    if (const auto& box = check.portProblem) {
        MessageBox(box->kind, box->mode, box->line1, box->line2, box->line3);
    }
    Bell();
    MessageBox(kBoxNoTitle, kModeEscOnly, check.line1, check.line2, "");
    return false;
}

void reportHardwareFault(const std::string& line3) {
    // The lines of a failed CheckHardware: to the user, a part that answers nothing is the same
    // fault as a programmer that does not answer.
    Bell();
    MessageBox(kBoxNoTitle, kModeEscOnly, "Hardware Fault", "Check power, connections and port!",
               line3);
}

OpResult runDeviceCommand(DeviceCommandId id) {
    const DeviceCommandRow& row = deviceCommandRow(id);
    if (gCommandRunning) return OpResult::Cancelled;
    // The Erase command does nothing at all on a part its family cannot erase.
    if (row.needsErasablePart && !canErase(gDevice)) return OpResult::Unsupported;
    CommandRunning running;
    KeyEventsOnAtEnd keysOnAtEnd;
    commandNotes() = CommandNotes{};
    if (InsertPrompt() != 0) return OpResult::Cancelled;
    if (row.warning == WarningAt::BeforeCheck && CodeProtectWarning() != 0)
        return OpResult::Cancelled;
    OpResult refusal = OpResult::Ok;
    if (!SupportCheck(refusal)) return refusal;
    // The part in the socket must be the chosen one (parts with a device ID).
    if (const OpResult id = CheckDeviceId(); id != OpResult::Ok) return id;
    if (row.warning == WarningAt::AfterCheck && CodeProtectWarning() != 0)
        return OpResult::Cancelled;
    return row.steps();
}

OpResult runLoggedCommand(DeviceCommandId id) {
    const std::int64_t startedAt = std::time(nullptr);
    const double started = secondsSinceMidnight();
    const bool running = gCommandRunning;
    const OpResult result = runDeviceCommand(id);
    // A command that did nothing at all (another one runs, or it has nothing to act on) is not
    // one of the log's commands.
    const bool didNothing =
        running || (deviceCommandRow(id).needsErasablePart && !canErase(gDevice));
    if (gSettings.LogFile.empty() || didNothing) return result;
    const ProductionRecord record =
        recordOfCommand(id, result, exitCodeFor(result), startedAt,
                        secondsElapsed(started, secondsSinceMidnight()));
    if (const auto problem = appendProductionLog(gSettings.LogFile, record))
        MessageBox(kBoxError, kModeOk, "The log could not be written:", *problem, "");
    return result;
}

void ProgramCommand() {
    runLoggedCommand(DeviceCommandId::Program);
}
void VerifyCommand() {
    runLoggedCommand(DeviceCommandId::Verify);
}
void ReadCommand() {
    runLoggedCommand(DeviceCommandId::Read);
}
void BlankCheckCommand() {
    runLoggedCommand(DeviceCommandId::BlankCheck);
}
void ProgramFusesCommand() {
    runLoggedCommand(DeviceCommandId::ProgramFuses);
}
void EraseCommand() {
    runLoggedCommand(DeviceCommandId::Erase);
}

}  // namespace tolmak

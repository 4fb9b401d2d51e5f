#include "fullscreen/startup.h"

#include "catalogue/device_catalogue.h"
#include "fullscreen/main_menu.h"
#include "fullscreen/view_state.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/line_trace.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "platform/own_path.h"
#include "platform/text_file.h"
#include "shell_core/failure_handler.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"
#include "tui/keyboard.h"
#include "tui/screen.h"

namespace tolmak {

namespace {

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A trace the user asked for (TOLMAK_TRACE) that will not be written is told once, before the
// first command, so that no run is taken for a traced one.
void tellTraceProblem() {
    const TraceProblem& problem = lineTraceProblemParts();
    if (problem.subject.empty()) return;
    MessageBox(kBoxError, kModeOk, problem.subject, problem.reason, "The lines are not traced.");
}

// A settings file that is no settings file of this version is replaced by the defaults, as a
// first start writes them; the file itself is kept beside it under the name .old, and the user
// is told once. One that cannot be kept is not replaced in this run.
void replaceRefusedSettings() {
    const std::string name = gShell.SettingsPath.filename().string();
    const std::string old = oldSettingsPath().filename().string();
    const std::string reason = settingsFileRefusal();
    std::string problem;
    if (!keepRefusedSettingsFile(problem)) {
        gSettings.SaveOnExit = 0;
        MessageBox(kBoxWarning, kModeOk, name + " is no settings file of this version",
                   "(" + reason + ") and cannot be kept as " + old + ": " + problem + ".",
                   "The defaults are used; " + name + " is not written in this run.");
        return;
    }
    WriteSettings();
    MessageBox(kBoxWarning, kModeOk, name + " is no settings file of this version",
               "(" + reason + "). The defaults are used;", "the old file is kept as " + old + ".");
}

// The bit delay once the settings are read: measured when the file gave none or AutoAdjustment
// asks for it, and then AutoAdjustment off. A new file's measurement in this start (the count of
// measurements has moved since `measuredBefore`) serves AutoAdjustment too.
void takeBitDelay(std::uint64_t measuredBefore) {
    const bool unread = gHardware.ProgDelay == kProgDelayNotRead;
    if (gHardware.AutoAdjustment != 1 && !unread) return;
    if (unread || calibrationsRun() == measuredBefore)
        gHardware.ProgDelay = measureBitDelayFor(gHardware.LptPort);
    gHardware.AutoAdjustment = 0;
}

// The port set-up, and the box of an unusable port.
void setUpPortShown() {
    if (const auto box = InitPort()) {
        MessageBox(box->kind, box->mode, box->line1, box->line2, box->line3);
    }
}

// The program file named on the command line or, if the user wants them, the last program and
// data files.
void loadStartupFiles() {
    if (!gShell.CommandLine.empty()) {
        takeCommandLine(gShell.CommandLine);
        OpenProgramFile(1);
    } else {
        if (gSettings.AutoFileLoad == 1 && !gSettings.LastUsedProgFile.empty()) OpenProgramFile(1);
        if (gSettings.AutoFileLoad == 1 && !gSettings.LastUsedDataFile.empty() &&
            gDevice.DataSize > 0) {
            OpenDataFile(1);
        }
    }
}

}  // namespace

void StartUp(const std::string& commandTail) {
    runGuarded([] { ClearScreen(kLightGrey, kBlack); });
    gShell.SettingsPath = settingsPathForRun(ownExecutablePath());
    gShell.CommandLine = trimBlanks(commandTail);
    // The bit delay is measured only when it is wanted: a settings file that gives ProgDelay with
    // AutoAdjustment off is taken as it stands, and a new file's value is measured as it is
    // written.
    gHardware.ProgDelay = kProgDelayNotRead;
    const std::uint64_t measuredBefore = calibrationsRun();
    setStartupDefaults();
    gViews = ViewState{};
    runGuarded([] {
        BindKeys();
        DisableKeyEvents();
    });
    runGuarded([] {
        if (findExisting(gShell.SettingsPath)) {
            if (!ReadSettings()) replaceRefusedSettings();
        } else {
            WriteSettings();
        }
    });
    runGuarded([measuredBefore] { takeBitDelay(measuredBefore); });
    runGuarded([] {
        gViews.ProgViewTop = 0;
        gViews.DataViewTop = 0;
        const std::uint16_t remembered = gImage.ConfigWord;
        SelectDevice(kSelectByName);
        if (!firstSelectionDone()) {
            // No catalogue device could be made current: the built-in description stays, with
            // the blank value of its family so that the image is a blank image of that device.
            gImage.BlankValue = blankValueForFamily(gDevice.Family);
            gDevice.ConfigAndMask = gImage.BlankValue;
        }
        gImage.ConfigWord = remembered;
    });
    runGuarded([] { ClearBuffer(); });
    runGuarded([] { setUpPrinterPorts(); });
    runGuarded([] { tellTraceProblem(); });
    runGuarded(setUpPortShown);
    runGuarded([] { DisableKeyEvents(); });
    runGuarded(loadStartupFiles);
    runGuarded([] {
        int insert, caps, num, scroll;
        GetLockKeys(insert, caps, num, scroll);
        SetLockKeys(insert, 0, num, scroll);
    });
    runGuarded([] { EnableKeyEvents(); });
}

}  // namespace tolmak

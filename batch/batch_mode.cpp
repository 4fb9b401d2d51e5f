#include "batch/batch_mode.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_lines.h"
#include "batch/console_line_test.h"
#include "batch/interrupt_cancel.h"
#include "batch/plain_front_end.h"
#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "catalogue/device_traits.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/line_trace.h"
#include "operations/command_options.h"
#include "operations/device_commands.h"
#include "operations/device_id.h"
#include "operations/device_operations.h"
#include "operations/file_commands.h"
#include "operations/op_result.h"
#include "operations/operation_frame.h"
#include "operations/production_log.h"
#include "operations/speed_test.h"
#include "operations/status_lines.h"
#include "platform/failure.h"
#include "platform/own_path.h"
#include "platform/printer_port.h"
#include "platform/text_case.h"
#include "platform/text_file.h"
#include "platform/time_of_day.h"
#include "shell_core/build_version.h"
#include "shell_core/front_end.h"
#include "shell_core/gpio_pins.h"
#include "shell_core/line_test.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"
#include "shell_core/startup_defaults.h"

namespace tolmak {

namespace {

constexpr const char* kAutoDevice = "AUTO";

constexpr const char* kExitCodesText =
    "Exit codes:\n"
    "  0  success\n"
    "  1  the device disagreed: a programming, verify or fuse failure, or not blank;\n"
    "     or the file of --read could not be written after the part was read, or the\n"
    "     --trace file could not be written whole (a full disk), or the line of --log\n"
    "     could not be written; or --speed-test found no result (a blank part, or\n"
    "     no faster timing read right)\n"
    "  2  bad usage or a refused command: unknown device, a device this programmer\n"
    "     cannot program, an unreadable HEX file, a file that names another device\n"
    "     than --device, code protection without --yes, a --read file that cannot be\n"
    "     written, SN.INI that cannot be read or written or is damaged (with --serial\n"
    "     also one that is missing or gives the number no place), DEVICE.INI without\n"
    "     devices or with a line too long, standard output that cannot be written, a\n"
    "     part that answers another device ID than the device without --force, a\n"
    "     device ID of --device auto that no device of DEVICE.INI has, an --osccal\n"
    "     value that is no RETLW word or byte nor \"saved\", a --bandgap value that is\n"
    "     no number 0-3, a --log file that cannot be written\n"
    "  3  the programmer was not found or failed the hardware check, or the part\n"
    "     answers no device ID (nothing in the socket, or a part that did not enter\n"
    "     programming)\n"
    "  130  stopped by Ctrl+C between two words (a second Ctrl+C ends the program at\n"
    "       once)\n"
    "\n"
    "Messages, and a progress bar while standard error is a terminal, go to standard\n"
    "error. The settings file is read for the wiring, ProgDelay and SpeedTest, never\n"
    "written.";

struct BatchRequest {
    std::string device;
    std::string port;
    std::string pins;
    int hextype = 0;
    std::string program, verify, read, fuses;
    bool blankCheck = false, erase = false, listDevices = false;
    bool noVerify = false, serial = false, yes = false, force = false, quiet = false;
    std::string osccal, bandgap;
    std::string trace, traceLimit, traceStrings;
    bool testLines = false;
    bool speedTest = false;
    // The production bench's options.
    bool programId = false, noProgramId = false;
    std::string log;
    bool lowVoltage = false;
};

// A command line or a request that cannot be carried out: one line, exit code 2.
int refuse(const std::string& reason) {
    batchLine(PlainLine::Failure, "tolmak: " + reason);
    return kExitUsage;
}

// Standard output refused what was written there (a full disk, a closed pipe).
int refuseStandardOutput(int error) {
    return refuse(std::string("standard output cannot be written: ") + std::strerror(error));
}

int actionCount(const BatchRequest& r) {
    return !r.program.empty() + !r.verify.empty() + !r.read.empty() + !r.fuses.empty() +
           r.blankCheck + r.erase + r.listDevices + r.testLines + r.speedTest;
}

std::vector<std::string> catalogueNames(const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& device : catalogue.devices) names.push_back(field(device, 0));
    return names;
}

// A script that lists the devices must not take a catalogue without any for an empty answer.
// The catalogue refused: why it could not be read.
int refuseCatalogue(TextProblem problem) {
    if (problem == TextProblem::NotOpened) return refuse("cannot read " + cataloguePath().string());
    return refuse(cataloguePath().string() + " " + textProblemText(problem));
}

int listDevices() {
    TextProblem problem = TextProblem::None;
    const auto catalogue = readCatalogue(&problem);
    if (!catalogue) return refuseCatalogue(problem);
    std::string text;
    for (const std::string& name : catalogueNames(*catalogue)) text += name + "\n";
    if (text.empty()) return refuse(cataloguePath().string() + " lists no device");
    if (!writeStandardOutput(text)) return refuseStandardOutput(errno);
    return kExitSuccess;
}

// The settings file as the full-screen program reads it, but never written: a file that ends
// early keeps what was read, a wrong header or version leaves the defaults, and nothing in this
// run may write it afterwards.
void readSettingsOnly() {
    if (findExisting(gShell.SettingsPath)) {
        try {
            if (!ReadSettings()) {
                batchLine(PlainLine::Warning,
                          "tolmak: " + gShell.SettingsPath.filename().string() +
                              " is no settings file of this version (" + settingsFileRefusal() +
                              "): the defaults are used, the file is left as it is");
            }
        } catch (const Failure& failure) {
            if (failure.number() != kFailureInputPastEnd) throw;
        }
    }
    gSettings.SaveOnExit = 0;
}

}  // namespace

void takeSettingsAndBitDelay(const std::function<std::int16_t()>& measure) {
    // Batch mode measures the delay only when the file gave no ProgDelay (missing, not ours,
    // ended early) or asks for a new measurement.
    gHardware.ProgDelay = kProgDelayNotRead;
    setStartupDefaults();
    gSettings.SaveOnExit = 0;
    readSettingsOnly();
    if (gHardware.AutoAdjustment == 1 || gHardware.ProgDelay == kProgDelayNotRead) {
        gHardware.ProgDelay = measure();
        gHardware.AutoAdjustment = 0;
    }
}

namespace {

// --device auto: the part in the socket names the device by its device ID.
bool detectsDevice(const BatchRequest& r) {
    return upperCase(r.device) == kAutoDevice;
}

// Start-up without the text interface: settings read, the bit delay, the device made current by
// name, an empty image. Nothing when it may go on, else the exit code.
std::optional<int> startUpWithoutScreen(const BatchRequest& r) {
    gShell.SettingsPath = settingsPathForRun(ownExecutablePath(), SettingsUse::ReadOnly);
    // Measured on the clock the port will run on: --port stands in for the LPT's variable.
    takeSettingsAndBitDelay([&r] { return measureBitDelayFor(gHardware.LptPort, r.port); });
    if (r.hextype != 0) gSettings.Hextype = static_cast<std::int16_t>(r.hextype);
    if (r.noVerify) gSettings.AutoVerify = 0;
    if (r.programId) gSettings.ProgramID = 1;
    if (r.noProgramId) gSettings.ProgramID = 0;
    gCommandOptions.SerialNumbers = r.serial;
    gCommandOptions.CalibrationHint = "Give it with --osccal.";
    gCommandOptions.SerialNumberRequired = r.serial;
    if (upperCase(r.osccal) == "SAVED") {
        gCommandOptions.SavedCalibration = true;
    } else if (!r.osccal.empty()) {
        gCommandOptions.OscillatorCalibration = parseOscillatorCalibration(r.osccal);
        if (!gCommandOptions.OscillatorCalibration) {
            return refuse("--osccal " + r.osccal +
                          " is no oscillator calibration: give the RETLW word 34xx or its byte xx,"
                          " or saved");
        }
    }
    if (!r.bandgap.empty()) {
        gCommandOptions.BandgapBits = parseBandgapBits(r.bandgap);
        if (!gCommandOptions.BandgapBits)
            return refuse("--bandgap " + r.bandgap + " is no bandgap value: give 0 to 3");
    }

    const std::string remembered = gDevice.Name;
    // --device auto: the remembered device stands in until the part has been asked.
    if (!r.device.empty() && !detectsDevice(r)) {
        TextProblem problem = TextProblem::None;
        const auto catalogue = readCatalogue(&problem);
        if (!catalogue) return refuseCatalogue(problem);
        const std::string wanted = upperCase(r.device);
        const auto names = catalogueNames(*catalogue);
        if (std::find(names.begin(), names.end(), wanted) == names.end()) {
            return refuse("unknown device " + r.device + " (--list-devices lists them)");
        }
        gDevice.Name = wanted;
    }
    const std::uint16_t rememberedConfig = gImage.ConfigWord;
    const std::string wanted = gDevice.Name;
    SelectDevice(kSelectByName);
    if (!firstSelectionDone()) return refuse("no device could be made current");
    if (gDevice.Name != wanted)
        return refuse("the device " + wanted + " could not be made current");
    // The remembered configuration word belongs to the remembered device only.
    if (gDevice.Name == remembered) gImage.ConfigWord = rememberedConfig;
    ClearBuffer();
    return std::nullopt;
}

// The printer port: --port serves the settings' LPT number (LPT1 when it names none) in the
// place of TOLMAK_LPTn; then the port is set up as at start-up. Nothing when the programmer is
// there, else the exit code.
std::optional<int> setUpPort(const BatchRequest& r) {
    if (!r.port.empty()) {
        if (!parsePortChoice(r.port)) {
            return refuse("--port " + r.port + " names no port (sim, sim:NAME, /dev/parportN, " +
                          "io:ADDR, gpio:/dev/gpiochipN)");
        }
        if (gHardware.LptPort < 1 || gHardware.LptPort > 3) gHardware.LptPort = 1;
        const std::string variable = "TOLMAK_LPT" + std::to_string(gHardware.LptPort);
        setenv(variable.c_str(), r.port.c_str(), 1);
    }
    if (!r.pins.empty()) {
        std::string problem;
        if (!parseGpioPins(r.pins, problem)) return refuse("--pins " + r.pins + ": " + problem);
        gSettings.GpioPins = r.pins;
    }
    if (!r.trace.empty()) {
        if (!r.traceLimit.empty() && !parseTraceLimit(r.traceLimit))
            return refuse("--trace-limit " + r.traceLimit + " is not a size (bytes, K, M, G)");
        setenv("TOLMAK_TRACE", r.trace.c_str(), 1);
        if (!r.traceLimit.empty()) setenv("TOLMAK_TRACE_LIMIT", r.traceLimit.c_str(), 1);
        if (!r.traceStrings.empty()) setenv("TOLMAK_TRACE_STRINGS", r.traceStrings.c_str(), 1);
    }
    setUpPrinterPorts();
    if (!r.trace.empty() && !lineTraceProblem().empty()) return refuse(lineTraceProblem());
    const auto box = InitPort();
    if (box) MessageBox(box->kind, box->mode, box->line1, box->line2, box->line3);
    if (gHardware.PortBase != 0) return std::nullopt;
    // A box that gives the served port's cause is the one line of that problem: the cause is
    // not told again, nor the missing programmer a third time. Other ports' problems still are.
    const bool causeTold = box && !box->line3.empty();
    const std::string served = "LPT" + std::to_string(gHardware.LptPort) + ": ";
    for (const std::string& problem : printerPortProblems()) {
        if (!causeTold || problem.rfind(served, 0) != 0)
            batchLine(PlainLine::Failure, "tolmak: " + problem);
    }
    if (!causeTold) {
        batchLine(PlainLine::Failure,
                  "tolmak: no programmer on LPT" + std::to_string(gHardware.LptPort));
    }
    return kExitNoProgrammer;
}

// The lines idle and the ports released here rather than on the way out, so that the trace is
// complete before the exit code is chosen: a trace that could not be written whole (a full
// disk) fails a run that would otherwise end in success without it.
// Done once: before the closing line of a command that succeeded, else on the way out.
bool gTraceClosed = false;
int closeTrace(const BatchRequest& r, int code) {
    if (r.trace.empty() || gTraceClosed) return code;
    gTraceClosed = true;
    writeIdleLines();
    releasePrinterPorts();
    const int error = lineTraceWriteError();
    if (error == 0) return code;
    std::fprintf(stderr, "tolmak: the trace %s could not be written whole: %s\n", r.trace.c_str(),
                 std::strerror(error));
    return code == kExitSuccess ? kExitDeviceDisagreed : code;
}

// The device a program file names on its last line (";PIC16F84"), upper-cased; empty when it
// names none. The reader makes that device current when it loads the file.
std::string deviceNamedBy(const std::filesystem::path& file) {
    TextReader reader;
    if (!reader.open(file)) return "";
    std::string last;
    while (auto line = reader.readLine()) last = *line;
    // No HEX file has such a line: the reader refuses the file.
    if (reader.lineTooLong()) return "";
    while (!last.empty() && (last.back() == ' ' || last.back() == '\r')) last.pop_back();
    if (last.rfind(";PIC", 0) != 0) return "";
    return upperCase(last.substr(1));
}

// Whether the last file loaded held a configuration word: the reader warns when it did not.
bool gConfigWordLoaded = false;

// Loads a HEX file into the image as the full-screen program opens one; nothing when it loaded,
// else the exit code (the reader has said why). A file whose records stop at an address out of
// range is refused too: the image would be only part of the file. A file that names another
// device than --device is refused before anything is loaded: the file would silently win.
std::optional<int> loadImage(const BatchRequest& r, const std::string& file) {
    const auto found = findExisting(file);
    if (!found) return refuse(file + ": no such file");
    if (!r.device.empty()) {
        const std::string named = deviceNamedBy(*found);
        if (!named.empty() && named != upperCase(r.device)) {
            return refuse("--device " + upperCase(r.device) + " differs from " + named +
                          ", the device that " + file + " names");
        }
    }
    const std::size_t before = shownMessages().size();
    openProgramFileNamed(file, 1);
    gConfigWordLoaded = true;
    for (std::size_t i = before; i < shownMessages().size(); ++i) {
        const ShownMessage& shown = shownMessages()[i];
        if (shown.kind == kBoxError || shown.line2 == "File Address Out of Range") {
            return refuse(file + " was not loaded");
        }
        if (shown.line1 == "Configuration word is not") gConfigWordLoaded = false;
    }
    // The ID words follow IDType as after a load in the full-screen program: the file's own for
    // now, else the checksum with IDType 1.
    UpdateIdWords();
    return std::nullopt;
}

// --fuses takes a file or a word written 0x...; the word goes into the image's configuration
// word, which Program fuses writes.
std::optional<int> takeFuses(const BatchRequest& r) {
    const std::string& value = r.fuses;
    if (value.size() > 2 && (value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0)) {
        const std::string digits = value.substr(2);
        if (digits.size() > 4 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return refuse("--fuses " + value + " is not a configuration word");
        }
        const unsigned long word = std::stoul(digits, nullptr, 16);
        if (word > gImage.BlankValue) {
            return refuse("--fuses " + value + " is wider than the configuration word of " +
                          gDevice.Name);
        }
        gImage.ConfigWord = static_cast<std::uint16_t>(word);
        return std::nullopt;
    }
    return loadImage(r, value);
}

// The most a HEX file of the current device can take: every word written.
std::uintmax_t largestHexFileSize() {
    MemoryImage full;
    full.BlankValue = gImage.BlankValue;
    std::uintmax_t size = 0;
    for (const std::string& line : hexFileLines(full, gDevice, gSettings.Hextype, false)) {
        size += line.size() + 2;  // CR LF
    }
    return size;
}

// Why the file that --read names could not be written, or "" when it can: what the file writer
// refuses (a folder or special file in its place, a read-only file, a folder that is missing or
// takes no new file), or too little room left for the file. Asked before the programmer is
// touched, so that a part is not read for nothing.
std::string outputProblem(const std::string& name) {
    if (const auto refusal = replaceRefusal(name)) return refusal->reason;
    const std::filesystem::path target = writeTarget(name);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0 &&
        static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize < largestHexFileSize()) {
        return std::strerror(ENOSPC);
    }
    return "";
}

DeviceCommandId commandFor(const BatchRequest& r) {
    if (!r.program.empty()) return DeviceCommandId::Program;
    if (!r.verify.empty()) return DeviceCommandId::Verify;
    if (!r.read.empty()) return DeviceCommandId::Read;
    if (!r.fuses.empty()) return DeviceCommandId::ProgramFuses;
    if (r.erase) return DeviceCommandId::Erase;
    return DeviceCommandId::BlankCheck;
}

std::string hexWord(unsigned word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word & 0xFFFFu);
    return text;
}

// The verify of the full-screen program compares program and data memory only; a bench that
// verifies a part wants the configuration words checked too, on the bits Program's own fuse
// verify compares (the bits the part keeps, such as factory calibration, as the part has them).
// Nothing to compare when the file held no configuration word. True when they agree.
bool configWordAgrees(std::uint16_t& read) {
    if (!gConfigWordLoaded) return true;
    const ConfigComparison c = compareConfigWords(gImage.ConfigWord, gImage.ConfigWord2);
    read = c.read;
    if (c.agrees) return true;
    if (!c.agrees2) {
        std::fprintf(stderr,
                     "Error: Configuration word 2008h differs: %s in the file, %s in the device\n",
                     hexWord(gImage.ConfigWord2).c_str(), hexWord(c.read2).c_str());
        return false;
    }
    std::fprintf(stderr, "Error: Configuration word differs: %s in the file, %s in the device\n",
                 hexWord(gImage.ConfigWord).c_str(), hexWord(c.read).c_str());
    return false;
}

// How much of the part a command covered, for the closing line.
std::string extentText(DeviceCommandId id) {
    const int words = gDevice.ProgramSize;
    int bytes = gDevice.DataSize > 0 ? gDevice.DataSize : 0;
    if (id == DeviceCommandId::Program && !gImage.DataPresent) bytes = 0;
    std::string text = std::to_string(words) + " words";
    if (bytes > 0) text += " and " + std::to_string(bytes) + " data bytes";
    return text;
}

// One line that says what was done, for the log of a bench: the device, the command, how much
// of the part it covered, the configuration word and the time it took.
void reportDone(const BatchRequest& r, DeviceCommandId id, std::uint16_t config, double seconds) {
    std::string done;
    bool withExtent = true, withConfig = true;
    switch (id) {
        case DeviceCommandId::Program:
            done = gSettings.AutoVerify == 1 ? "programmed and verified" : "programmed";
            break;
        case DeviceCommandId::Verify:
            done = "verified";
            withConfig = gConfigWordLoaded;
            break;
        case DeviceCommandId::Read:
            done = "read into " + r.read;
            break;
        case DeviceCommandId::ProgramFuses:
            done = "configuration word " + hexWord(config) + " programmed";
            withExtent = withConfig = false;
            break;
        case DeviceCommandId::Erase:
            done = gSettings.BlankCheckAfterErase == 1 ? "erased and blank" : "erased";
            withConfig = false;
            break;
        case DeviceCommandId::BlankCheck:
            done = "blank";
            withConfig = false;
            break;
    }
    std::string line = "Done: " + gDevice.Name + " " + done;
    if (const auto serial = commandNotes().serialWritten)
        line += ", serial number " + std::to_string(*serial);
    if (withExtent) line += ", " + extentText(id);
    if (withConfig) line += ", configuration word " + hexWord(config);
    char time[32];
    std::snprintf(time, sizeof time, ", %.1f s", seconds);
    batchLine(PlainLine::Success, line + time);
}

// --device auto: the programmer is set up and the part asked for its device ID; the catalogue's
// part with that ID becomes current and stands for --device from then on. Nothing when it did,
// else the exit code (the reason has been told).
std::optional<int> detectDeviceFirst(BatchRequest& r) {
    if (auto code = setUpPort(r)) return *code;
    const OpResult detected = DetectDevice();
    if (detected != OpResult::Ok) return exitCodeFor(detected);
    r.device = gDevice.Name;
    ClearBuffer();
    return std::nullopt;
}

// How the device command ended, with what batch mode adds to it.
struct CommandEnd {
    OpResult result;
    int exitCode;
};

// Runs the device command, and after it what batch mode adds: the configuration word's compare
// of a verify, the file of a read, the closing line.
CommandEnd runCommand(const BatchRequest& r, DeviceCommandId id, double started) {
    OpResult result = OpResult::Ok;
    {
        InterruptCancels ctrlC;
        result = runDeviceCommand(id);
    }
    std::uint16_t config = gImage.ConfigWord;
    if (id == DeviceCommandId::Verify && (result == OpResult::Ok || result == OpResult::Failed)) {
        if (!configWordAgrees(config)) result = OpResult::Failed;
    }
    if (result != OpResult::Ok) return {result, exitCodeFor(result)};
    if (id == DeviceCommandId::Read) {
        // A write that fails after all (the disk filled meanwhile) has been reported in its line.
        bool written = false;
        try {
            std::vector<BoxText> messages;
            written = WriteHexFile(r.read, false, messages);
            for (const BoxText& box : messages)
                MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
        } catch (const Failure&) {
            batchLine(PlainLine::Failure, "tolmak: " + r.read + " cannot be written");
        }
        if (!written) return {OpResult::Failed, kExitDeviceDisagreed};
    }
    if (const int code = closeTrace(r, kExitSuccess); code != kExitSuccess)
        return {OpResult::Failed, code};
    reportDone(r, id, config, secondsElapsed(started, secondsSinceMidnight()));
    return {OpResult::Ok, kExitSuccess};
}

// The production log of this run: --log, else the settings' LogFile; empty for none.
std::string logFileOf(const BatchRequest& r) {
    return !r.log.empty() ? r.log : gSettings.LogFile;
}

// Appends the command's line to the production log, if there is one; the exit code. A line that
// cannot be written makes a command that succeeded exit 1: a bench must not miss a part in its
// log.
int loggedExit(const BatchRequest& r, DeviceCommandId id, const CommandEnd& end,
               std::int64_t startedAt, double seconds) {
    const std::string file = logFileOf(r);
    if (file.empty()) return end.exitCode;
    const ProductionRecord record =
        recordOfCommand(id, end.result, end.exitCode, startedAt, seconds);
    if (const auto problem = appendProductionLog(file, record)) {
        batchLine(PlainLine::Failure, "Error: the log could not be written: " + *problem);
        return end.exitCode == kExitSuccess ? kExitDeviceDisagreed : end.exitCode;
    }
    return end.exitCode;
}

// --speed-test: the check's result as its lines tell it, and on standard output the settings
// line that keeps it, for the user to put into the settings file (batch mode writes none).
int speedTestOnConsole() {
    const OpResult result = SpeedTest();
    if (result != OpResult::Ok) return exitCodeFor(result);
    const std::string line = speedSettingLine(lastSpeedTest().fastestStepNs);
    if (!writeStandardOutput(line + "\n")) return refuseStandardOutput(errno);
    batchLine(PlainLine::Success, "Done: " + gDevice.Name +
                                      " speed test; to keep it, put the line " + line +
                                      "as line 50 of " + gShell.SettingsPath.filename().string());
    return kExitSuccess;
}

// --lvp: the part must have the PGM pin and LVP bit; a configuration word that clears that bit
// goes on only with --yes, since written by low voltage it shuts that way in for good. Nothing
// when the run may go on by low voltage, else the exit code.
std::optional<int> takeLowVoltage(const BatchRequest& r) {
    const std::uint16_t mask = familyTraits(gDevice.Family).lowVoltageMask;
    if (mask == 0) {
        return refuse("--lvp: " + gDevice.Name +
                      " has no low-voltage programming (no PGM pin or LVP bit)");
    }
    // Only a programmer with a PGM line can enter by low voltage: on any other the run would go
    // in by the programming voltage while the user counts on the supply alone.
    std::string pinProblem;
    const auto pins = parseGpioPins(!r.pins.empty() ? r.pins : gSettings.GpioPins, pinProblem);
    // The port as --port or the LPT variable names it.
    const char* variable = std::getenv(("TOLMAK_LPT" + std::to_string(gHardware.LptPort)).c_str());
    const auto choice = parsePortChoice(!r.port.empty() ? r.port : variable ? variable : "");
    const bool gpio = choice && choice->kind == PortChoice::Kind::Gpio;
    if (!gpio || !pins || (*pins)[GpioLine::Pgm].offset < 0) {
        return refuse("--lvp: LPT" + std::to_string(gHardware.LptPort) +
                      " has no PGM line (a GPIO port with pgm= in its pin map has one)");
    }
    const bool writesConfig = !r.program.empty() || !r.fuses.empty();
    if (writesConfig && (gImage.ConfigWord & mask) == 0 && !r.yes) {
        return refuse(
            "--lvp: the configuration word turns LVP off; written by low voltage it"
            " locks low-voltage programming out of this chip for good (--yes goes on)");
    }
    gLowVoltage = true;
    return std::nullopt;
}

int runRequest(BatchRequest r) {
    if (auto code = startUpWithoutScreen(r)) return *code;
    const bool detected = detectsDevice(r);
    if (detected) {
        if (auto code = detectDeviceFirst(r)) return *code;
    }
    if (r.erase && !canErase(gDevice)) {
        // The erase command does nothing at all on such a part; a script must not read that as
        // an erased part.
        return refuse("--erase: " + gDevice.Name + " has no EEPROM data memory to erase");
    }
    if (!r.program.empty()) {
        if (auto code = loadImage(r, r.program)) return *code;
    } else if (!r.verify.empty()) {
        if (auto code = loadImage(r, r.verify)) return *code;
    } else if (!r.fuses.empty()) {
        if (auto code = takeFuses(r)) return *code;
    }
    if (r.lowVoltage) {
        if (auto code = takeLowVoltage(r)) return *code;
    }
    if (!r.read.empty()) {
        if (const std::string problem = outputProblem(r.read); !problem.empty()) {
            return refuse(r.read + " cannot be written: " + problem);
        }
    }
    if (const std::string file = logFileOf(r); !file.empty()) {
        if (const auto problem = productionLogProblem(file))
            return refuse("the log cannot be written: " + *problem);
    }
    // A detection has set the port up already.
    if (!detected) {
        if (auto code = setUpPort(r)) return *code;
    }
    if (r.testLines) return runLineTestOnConsole(STDIN_FILENO, stdout);
    if (r.speedTest) return speedTestOnConsole();

    const DeviceCommandId id = commandFor(r);
    const std::int64_t startedAt = std::time(nullptr);
    const double started = secondsSinceMidnight();
    const CommandEnd end = runCommand(r, id, started);
    return loggedExit(r, id, end, startedAt, secondsElapsed(started, secondsSinceMidnight()));
}

// Refuses what the option parser cannot be trusted with: an empty argument (it can make the
// parser spin for ever, and names nothing anyway). Nothing when the arguments may be parsed.
std::optional<int> refuseEmptyArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '\0') {
            return refuse("argument " + std::to_string(i) +
                          " is empty: give each option and value as a word of its own (--help "
                          "shows the options)");
        }
    }
    return std::nullopt;
}

// A file option takes the next word whatever it is, so "--read --quiet" would write a file named
// --quiet. A file value that is empty or begins with "-" is refused; such a name is given with
// its folder, as --read=./-name.
std::optional<int> refuseOptionLikeFiles(
    const std::vector<std::pair<CLI::Option*, std::string>>& files) {
    for (const auto& [option, value] : files) {
        if (option->count() == 0) continue;
        const std::string name = option->get_name();
        if (value.empty()) return refuse(name + " needs a file name (--help shows the options)");
        if (value.front() == '-') {
            return refuse(name + " takes " + value + " as its file; give an option after the " +
                          "file, or a file named so as " + name + "=./" + value);
        }
    }
    return std::nullopt;
}

// The help's option column holds an option and the form of its value only; what an option needs
// with it is told in its description.
// Its descriptions are wrapped at word ends so that the help fits a terminal of 80 columns.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_type_size() == 0 || option->get_type_name().empty()) return "";
        return " " + option->get_type_name();
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapped(option->get_description(), kHelpColumns - get_column_width());
    }

  private:
    static constexpr std::size_t kHelpColumns = 80;

    // The text's words in lines of at most the width (a longer word on a line of its own).
    static std::string wrapped(const std::string& text, std::size_t width) {
        std::string out;
        std::istringstream words(text);
        std::string word;
        std::size_t used = 0;
        while (words >> word) {
            if (used > 0 && used + 1 + word.size() > width) {
                out += '\n';
                used = 0;
            } else if (used > 0) {
                out += ' ';
                ++used;
            }
            out += word;
            used += word.size();
        }
        return out;
    }
};

// A value checked against a few words, with no text of its own in the help.
CLI::Validator oneOf(std::vector<std::string> words) {
    return CLI::Validator(
        [words](std::string& value) {
            if (std::find(words.begin(), words.end(), value) != words.end()) return std::string();
            std::string list;
            for (const std::string& word : words) list += (list.empty() ? "" : " or ") + word;
            return "must be " + list;
        },
        "");
}

// The options of a production bench: the ID words and the log.
void addBenchOptions(CLI::App& app, BatchRequest& r, CLI::Option* program) {
    auto* on = app.add_flag(
        "--program-id", r.programId,
        "with --program: write the ID words too (the file's own, else as IDType says)");
    auto* off = app.add_flag(
        "--no-program-id", r.noProgramId,
        "with --program: leave the ID words unwritten (the default unless ProgramID is On)");
    on->needs(program)->excludes(off);
    off->needs(program);
    app.add_option("--log", r.log,
                   "append a line for the command to this CSV log (default: the settings' LogFile)")
        ->type_name("FILE.csv");
}

// The run's command line taken and carried out; the exit code.
int runCommandLine(int argc, char** argv) {
    BatchRequest r;
    CLI::App app{"TOLMAK, the PIC programmer: one device command from the command line.", "tolmak"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.add_option("--device", r.device,
                   "the device (default: the remembered one; auto: by the part's device ID)")
        ->type_name("NAME|auto");
    app.add_option("--port", r.port,
                   "the programmer (default: as TOLMAK_LPT1 and the settings); the simulated "
                   "one takes options: virtual (its virtual clock), weak=ADDR, flip=ADDR[:BIT], "
                   "fusefail, slow, cycle=0..100, stuck=low|high, empty, intosc-nomclr")
        ->type_name("sim[:NAME][,OPTION...]|/dev/parportN|io:ADDR|gpio:/dev/gpiochipN");
    app.add_option("--pins", r.pins,
                   "the pin map of a programmer on GPIO lines (default: as GpioPins of the\n"
                   "settings): line offsets of vdd, vpp (MCLR), vpp1, pgc, pgd (data out),\n"
                   "pgdin (data in, default pgd's line), pgm; :low after an active-low one")
        ->type_name("vdd=17,vpp=27,pgc=22,pgd=23,pgdin=24,pgm=25");
    app.add_option("--hextype", r.hextype, "HEX layout: 8 = INHX8M, 16 = INHX16")
        ->check(oneOf({"8", "16"}))
        ->type_name("8|16");
    // The actions are options of the command itself under a heading of their own: an option
    // group of the parser would be a nameless subcommand, which an empty argument enters.
    const std::string actions = "Actions (give one)";
    auto* program =
        app.add_option("--program", r.program,
                       "program the file (verify and IDs as AutoVerify and ProgramID are set)");
    program->type_name("FILE")->group(actions);
    auto* verify = app.add_option("--verify", r.verify,
                                  "compare the device with the file, configuration word included");
    verify->type_name("FILE")->group(actions);
    auto* read = app.add_option("--read", r.read, "read the device into a HEX file");
    read->type_name("OUTFILE")->group(actions);
    app.add_flag("--blank-check", r.blankCheck, "check that the device is blank")->group(actions);
    app.add_flag("--erase", r.erase, "erase an EEPROM or flash device (then blank check, as set)")
        ->group(actions);
    auto* fuses =
        app.add_option("--fuses", r.fuses, "program the configuration word of a file or given");
    fuses->type_name("FILE|0xWORD")->group(actions);
    app.add_flag("--list-devices", r.listDevices, "list the devices of DEVICE.INI")->group(actions);
    app.add_flag("--test-lines", r.testLines,
                 "step through the lines with a meter: Enter steps, q quits (standard input)")
        ->group(actions);
    app.add_flag("--speed-test", r.speedTest,
                 "find the fastest timing that reads the part right (it is only read); prints "
                 "the settings line that keeps it")
        ->group(actions);
    app.add_flag("--no-verify", r.noVerify, "with --program: program without the verify")
        ->needs(program);
    app.add_flag("--serial", r.serial,
                 "with --program: write the serial number of SN.INI, as the Program key does")
        ->needs(program);
    app.add_flag("--yes", r.yes,
                 "go on past the code-protection warning and the LVP-off warning of --lvp");
    app.add_flag("--lvp", r.lowVoltage,
                 "enter programming by low voltage (PGM raised, MCLR at Vdd): a GPIO programmer"
                 " with a pgm line, and a part with an LVP bit");
    app.add_flag("--force", r.force,
                 "go on when the part answers another device ID than the device's");
    app.add_option("--osccal", r.osccal,
                   "oscillator calibration for a part that lost its own: RETLW word or byte, or "
                   "saved (the calibration journal's last value for the device)")
        ->type_name("34XX|XX|saved");
    app.add_option("--bandgap", r.bandgap,
                   "bandgap bits (BG1 BG0 as 0-3) for a part whose own read 11 (erased)")
        ->type_name("0-3");
    auto* trace =
        app.add_option("--trace", r.trace, "write a waveform (VCD) of the lines as driven");
    trace->type_name("FILE.vcd");
    app.add_option("--trace-limit", r.traceLimit,
                   "with --trace: stop the trace at this size (default 64M, 0 none)")
        ->type_name("BYTES[K|M|G]")
        ->needs(trace);
    app.add_option("--trace-strings", r.traceStrings,
                   "with --trace: no leaves the decoded commands and words out")
        ->check(oneOf({"yes", "no"}))
        ->type_name("yes|no")
        ->needs(trace);
    addBenchOptions(app, r, program);
    app.add_flag(
        "--quiet", r.quiet,
        "no progress, no information, no closing line; failures and given values still shown");
    const std::string versionText =
        programVersionLine() + "\n" + kFollowedRelease + "\n" + buildVersionLine();
    app.set_version_flag("--version", versionText);
    app.footer(kExitCodesText);

    if (auto code = refuseEmptyArguments(argc, argv)) return *code;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        if (!writeStandardOutput(app.help())) return refuseStandardOutput(errno);
        return kExitSuccess;
    } catch (const CLI::CallForVersion&) {
        if (!writeStandardOutput(versionText + "\n")) return refuseStandardOutput(errno);
        return kExitSuccess;
    } catch (const CLI::ParseError& error) {
        return refuse(std::string(error.what()) + " (--help shows the options)");
    }
    if (auto code = refuseOptionLikeFiles({{program, r.program},
                                           {verify, r.verify},
                                           {read, r.read},
                                           {fuses, r.fuses},
                                           {trace, r.trace}})) {
        return *code;
    }
    const int actionsGiven = actionCount(r);
    if (actionsGiven == 0) {
        return refuse(
            "give one action: --program, --verify, --read, --blank-check, --erase, "
            "--fuses, --list-devices, --test-lines or --speed-test");
    }
    if (actionsGiven > 1) return refuse("give only one action");
    if (r.listDevices) return listDevices();

    PlainFrontEnd plain({.goOnPastCodeProtect = r.yes,
                         .goOnPastOtherPart = r.force,
                         .quiet = r.quiet,
                         .progressOnTerminal = isatty(STDERR_FILENO) == 1});
    FrontEndScope scope(plain);
    int code = kExitSuccess;
    try {
        code = runRequest(r);
    } catch (const Failure& failure) {
        // An unexpected failure ends the one command of the run, as it would end one step.
        code = refuse("ERROR " + std::to_string(failure.number()) + ": " + failure.what());
    }
    code = closeTrace(r, code);
    if (code != kExitSuccess) plain.showHeldLines();
    return code;
}

}  // namespace

bool batchModeSelected(int argc, char** argv) {
    return argc > 1 && argv[1][0] == '-';
}

int runBatchMode(int argc, char** argv) {
    const int code = runCommandLine(argc, argv);
    // Whatever went to standard output (the line test's meter) must have arrived: a run whose
    // output was lost did not succeed.
    if (code == kExitSuccess && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        return refuseStandardOutput(errno);
    return code;
}

}  // namespace tolmak

#include "shell/batch_mode.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/command_options.h"
#include "operations/device_commands.h"
#include "operations/op_result.h"
#include "platform/failure.h"
#include "platform/own_path.h"
#include "platform/text_case.h"
#include "platform/text_file.h"
#include "shell/front_end.h"
#include "shell/message_box.h"
#include "shell/printer_ports.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace tolmak {

namespace {

constexpr const char* kVersionLine = "tolmak Release 3.63 - January 2000";

constexpr const char* kExitCodesText =
    "Exit codes:\n"
    "  0  success\n"
    "  1  the device disagreed: a programming, verify or fuse failure, or not blank;\n"
    "     or the file of --read could not be written after the part was read\n"
    "  2  bad usage or a refused command: unknown device, a device this programmer cannot\n"
    "     program, an unreadable HEX file, code protection without --yes, a --read file\n"
    "     that cannot be written, SN.INI that cannot be read or written\n"
    "  3  the programmer was not found or failed the hardware check\n"
    "\n"
    "Messages, and a progress bar while standard error is a terminal, go to standard error.\n"
    "The settings file is read for the wiring and ProgDelay, never written.";

struct BatchRequest {
    std::string device;
    std::string port;
    int hextype = 0;
    std::string program, verify, read, fuses;
    bool blankCheck = false, erase = false, listDevices = false;
    bool noVerify = false, serial = false, yes = false, quiet = false;
};

// A command line or a request that cannot be carried out: one line, exit code 2.
int refuse(const std::string& reason) {
    std::fprintf(stderr, "tolmak: %s\n", reason.c_str());
    return kExitUsage;
}

int actionCount(const BatchRequest& r) {
    return !r.program.empty() + !r.verify.empty() + !r.read.empty() + !r.fuses.empty() +
           r.blankCheck + r.erase + r.listDevices;
}

std::vector<std::string> catalogueNames(const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& device : catalogue.devices) names.push_back(field(device, 0));
    return names;
}

int listDevices() {
    const auto catalogue = readCatalogue();
    if (!catalogue) {
        return refuse("cannot read " + cataloguePath().string());
    }
    for (const std::string& name : catalogueNames(*catalogue)) std::printf("%s\n", name.c_str());
    return kExitSuccess;
}

// The settings file as the full-screen program reads it, but never written: a file that ends
// early keeps what was read, a wrong header or version leaves the defaults, and nothing in this
// run may write it afterwards.
void readSettingsOnly() {
    if (findExisting(gShell.SettingsPath)) {
        try {
            ReadSettings();
        } catch (const Failure& failure) {
            if (failure.number() != kFailureInputPastEnd) throw;
        }
    }
    gSettings.SaveOnExit = 0;
}

// Start-up without the text interface: settings read, calibration, the device made current by
// name, an empty image. Nothing when it may go on, else the exit code.
std::optional<int> startUpWithoutScreen(const BatchRequest& r) {
    gShell.SettingsPath = settingsPathFor(ownExecutablePath());
    gHardware.ProgDelay = CalibrateDelay();
    setStartupDefaults();
    gSettings.SaveOnExit = 0;
    readSettingsOnly();
    if (gHardware.AutoAdjustment == 1) {
        gHardware.ProgDelay = CalibrateDelay();
        gHardware.AutoAdjustment = 0;
    }
    if (r.hextype != 0) gSettings.Hextype = static_cast<std::int16_t>(r.hextype);
    if (r.noVerify) gSettings.AutoVerify = 0;
    gCommandOptions.SerialNumbers = r.serial;

    const std::string remembered = gDevice.Name;
    if (!r.device.empty()) {
        const auto catalogue = readCatalogue();
        if (!catalogue) return refuse("cannot read " + cataloguePath().string());
        const std::string wanted = upperCase(r.device);
        const auto names = catalogueNames(*catalogue);
        if (std::find(names.begin(), names.end(), wanted) == names.end()) {
            return refuse("unknown device " + r.device + " (--list-devices lists them)");
        }
        gDevice.Name = wanted;
    }
    gImage.ProgViewTop = 0;
    gImage.DataViewTop = 0;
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
                          "io:ADDR)");
        }
        if (gHardware.LptPort < 1 || gHardware.LptPort > 3) gHardware.LptPort = 1;
        const std::string variable = "TOLMAK_LPT" + std::to_string(gHardware.LptPort);
        setenv(variable.c_str(), r.port.c_str(), 1);
    }
    setUpPrinterPorts();
    InitPort();
    if (gHardware.PortBase != 0) return std::nullopt;
    for (const std::string& problem : printerPortProblems()) {
        std::fprintf(stderr, "tolmak: %s\n", problem.c_str());
    }
    std::fprintf(stderr, "tolmak: no programmer on LPT%d\n", gHardware.LptPort);
    return kExitNoProgrammer;
}

// Loads a HEX file into the image as the full-screen program opens one; nothing when it loaded,
// else the exit code (the reader has said why). A file whose records stop at an address out of
// range is refused too: the image would be only part of the file.
std::optional<int> loadImage(const std::string& file) {
    if (!findExisting(file)) return refuse(file + ": no such file");
    const std::size_t before = shownMessages().size();
    openProgramFileNamed(file, 1);
    for (std::size_t i = before; i < shownMessages().size(); ++i) {
        const ShownMessage& shown = shownMessages()[i];
        if (shown.kind == kBoxError || shown.line2 == "File Address Out of Range") {
            return refuse(file + " was not loaded");
        }
    }
    return std::nullopt;
}

// --fuses takes a file or a word written 0x...; the word goes into the image's configuration
// word, which Program fuses writes.
std::optional<int> takeFuses(const std::string& value) {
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
    return loadImage(value);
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

// Why the file that --read names could not be written, or "" when it can: a folder or a special
// file in its place, a file that may not be written, a folder that is missing, may not be
// written or lies on a read-only file system, or too little room left for the file. Asked
// before the programmer is touched, so that a part is not read for nothing.
std::string outputProblem(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = writeTarget(name);
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return std::strerror(EISDIR);
        if (!fs::is_regular_file(status)) return "not a regular file";
        // A file without write permission is not replaced, not even by root.
        constexpr auto kWriteBits =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((status.permissions() & kWriteBits) == fs::perms::none) return std::strerror(EACCES);
        if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) return std::strerror(errno);
    if (!S_ISDIR(folderStatus.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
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

int runRequest(const BatchRequest& r) {
    if (auto code = startUpWithoutScreen(r)) return *code;
    if (r.erase && gDevice.DataSize <= 0) {
        // The erase command does nothing at all on such a part; a script must not read that as
        // an erased part.
        return refuse("--erase: " + gDevice.Name + " has no EEPROM data memory to erase");
    }
    if (!r.program.empty()) {
        if (auto code = loadImage(r.program)) return *code;
    } else if (!r.verify.empty()) {
        if (auto code = loadImage(r.verify)) return *code;
    } else if (!r.fuses.empty()) {
        if (auto code = takeFuses(r.fuses)) return *code;
    }
    if (!r.read.empty()) {
        if (const std::string problem = outputProblem(r.read); !problem.empty()) {
            return refuse(r.read + " cannot be written: " + problem);
        }
    }
    if (auto code = setUpPort(r)) return *code;

    const OpResult result = runDeviceCommand(commandFor(r));
    if (result != OpResult::Ok || r.read.empty()) return exitCodeFor(result);
    // A write that fails after all (the disk filled meanwhile) has been reported in its line.
    bool written = false;
    try {
        written = WriteHexFile(r.read, false);
    } catch (const Failure&) {
        std::fprintf(stderr, "tolmak: %s cannot be written\n", r.read.c_str());
    }
    return written ? kExitSuccess : kExitDeviceDisagreed;
}

}  // namespace

bool batchModeSelected(int argc, char** argv) {
    return argc > 1 && argv[1][0] == '-';
}

int runBatchMode(int argc, char** argv) {
    BatchRequest r;
    CLI::App app{"TOLMAK, the PIC programmer: one device command from the command line.", "tolmak"};
    app.add_option("--device", r.device, "the device (default: the remembered one)")
        ->type_name("NAME");
    app.add_option("--port", r.port, "the programmer (default: as TOLMAK_LPT1 and the settings)")
        ->type_name("sim|sim:NAME|/dev/parportN|io:ADDR");
    app.add_option("--hextype", r.hextype, "HEX layout: 8 = INHX8M, 16 = INHX16")
        ->check(CLI::Validator(
            [](std::string& value) {
                return value == "8" || value == "16" ? std::string() : "must be 8 or 16";
            },
            ""))
        ->type_name("8|16");
    auto* actions = app.add_option_group("Actions", "one of these");
    auto* program = actions->add_option(
        "--program", r.program,
        "program the file (verify and IDs as AutoVerify and ProgramID are set)");
    program->type_name("FILE");
    actions->add_option("--verify", r.verify, "compare the device with the file")
        ->type_name("FILE");
    actions->add_option("--read", r.read, "read the device into a HEX file")->type_name("OUTFILE");
    actions->add_flag("--blank-check", r.blankCheck, "check that the device is blank");
    actions->add_flag("--erase", r.erase, "erase an EEPROM device (then blank check, as set)");
    actions->add_option("--fuses", r.fuses, "program the configuration word of a file or given")
        ->type_name("FILE|0xWORD");
    actions->add_flag("--list-devices", r.listDevices, "list the devices of DEVICE.INI");
    app.add_flag("--no-verify", r.noVerify, "program without the verify")->needs(program);
    app.add_flag("--serial", r.serial, "write the serial number of SN.INI, as the Program key does")
        ->needs(program);
    app.add_flag("--yes", r.yes, "go on past the code-protection warning");
    app.add_flag("--quiet", r.quiet, "no progress and no information lines; failures only");
    app.set_version_flag("--version", kVersionLine);
    app.footer(kExitCodesText);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return kExitSuccess;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", kVersionLine);
        return kExitSuccess;
    } catch (const CLI::ParseError& error) {
        return refuse(std::string(error.what()) + " (--help shows the options)");
    }
    const int actionsGiven = actionCount(r);
    if (actionsGiven == 0) {
        return refuse(
            "give one action: --program, --verify, --read, --blank-check, --erase, "
            "--fuses or --list-devices");
    }
    if (actionsGiven > 1) return refuse("give only one action");
    if (r.listDevices) return listDevices();

    PlainFrontEnd plain({.goOnPastCodeProtect = r.yes,
                         .quiet = r.quiet,
                         .progressOnTerminal = isatty(STDERR_FILENO) == 1});
    FrontEndScope scope(plain);
    try {
        return runRequest(r);
    } catch (const Failure& failure) {
        // An unexpected failure ends the one command of the run, as it would end one step.
        return refuse("ERROR " + std::to_string(failure.number()) + ": " + failure.what());
    }
}

}  // namespace tolmak

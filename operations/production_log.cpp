#include "operations/production_log.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "operations/device_id.h"
#include "operations/status_lines.h"
#include "platform/synced_append.h"

namespace tolmak {

namespace {

constexpr int kWordDigits = 4;
constexpr std::uint16_t kRevisionMask = 0x001F;

std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Whether a command's line carries the image's checksum and configuration word: the commands
// that write, compare or read them.
bool concernsImage(DeviceCommandId id) {
    return id == DeviceCommandId::Program || id == DeviceCommandId::Verify ||
           id == DeviceCommandId::Read;
}

}  // namespace

std::string commandWord(DeviceCommandId id) {
    switch (id) {
        case DeviceCommandId::Program:
            return "program";
        case DeviceCommandId::Verify:
            return "verify";
        case DeviceCommandId::Read:
            return "read";
        case DeviceCommandId::BlankCheck:
            return "blank-check";
        case DeviceCommandId::ProgramFuses:
            return "fuses";
        case DeviceCommandId::Erase:
            return "erase";
    }
    return "";
}

std::string resultWord(OpResult result) {
    switch (result) {
        case OpResult::Ok:
            return "ok";
        case OpResult::Cancelled:
            return "cancelled";
        case OpResult::Unsupported:
            return "unsupported";
        case OpResult::HardwareFault:
            return "hardware fault";
        case OpResult::Refused:
            return "refused";
        case OpResult::Failed:
            return "failed";
        case OpResult::Interrupted:
            return "interrupted";
    }
    return "";
}

std::string logTime(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

ProductionRecord recordOfCommand(DeviceCommandId id, OpResult result, int exitCode,
                                 std::int64_t startedAt, double seconds) {
    ProductionRecord r;
    r.time = logTime(startedAt);
    r.command = commandWord(id);
    r.device = gDevice.Name;
    const CommandNotes& notes = commandNotes();
    if (notes.deviceIdWord) {
        r.deviceId = FormatHex(deviceIdOf(*notes.deviceIdWord), kWordDigits);
        r.revision = std::to_string(*notes.deviceIdWord & kRevisionMask);
    }
    if (notes.serialWritten) r.serial = std::to_string(*notes.serialWritten);
    if (concernsImage(id))
        r.checksum =
            FormatHex(static_cast<int>(programChecksum(gDevice, gImage) & 0xFFFF), kWordDigits);
    if (concernsImage(id) || id == DeviceCommandId::ProgramFuses) {
        r.config = FormatHex(gImage.ConfigWord, kWordDigits);
        if (gDevice.FuseSet2 != 0) r.config += " " + FormatHex(gImage.ConfigWord2, kWordDigits);
    }
    r.result = resultWord(result);
    r.exitCode = exitCode;
    r.seconds = seconds;
    return r;
}

std::string productionLogLine(const ProductionRecord& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    const std::string fields[] = {
        r.time,   r.command,  r.device, r.deviceId, r.revision,
        r.serial, r.checksum, r.config, r.result,   std::to_string(r.exitCode),
        seconds};
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) line += ",";
        line += csvField(fields[i]);
    }
    return line;
}

namespace {

// A log is appended to in place, never replaced, and only where its folder already is: a
// mistyped folder is refused instead of made.
AppendRules logRules() {
    AppendRules rules;
    rules.headerWhenEmpty = kProductionLogHeader;
    rules.makeFolders = false;
    return rules;
}

std::optional<std::string> problemOf(const WriteOutcome& outcome) {
    if (outcome) return std::nullopt;
    return outcome.failure.text();
}

}  // namespace

std::optional<std::string> productionLogProblem(const std::filesystem::path& file) {
    return problemOf(appendableCheck(file, logRules()));
}

std::optional<std::string> appendProductionLog(const std::filesystem::path& file,
                                               const ProductionRecord& record) {
    // One write under the file's lock, synced: parallel benches never interleave their lines.
    return problemOf(appendLineSynced(file, productionLogLine(record), logRules()));
}

}  // namespace tolmak

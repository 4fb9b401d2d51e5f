#pragma once
// The production log: one CSV line for every device command, appended to a file that several
// benches may share. Each line is written whole in one write under an exclusive lock of the file
// and synced to the disk before the lock goes, so lines of parallel benches never interleave and
// a line that was reported written survives a power cut. A new or empty file gets the header
// first. Both front ends write the same lines: batch mode (--log FILE) and the full-screen
// program (Settings, Log File).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "operations/device_commands.h"
#include "operations/op_result.h"

namespace tolmak {

inline constexpr const char* kProductionLogHeader =
    "time,command,device,device_id,revision,serial,checksum,config,result,exit_code,seconds";

// One line of the log, as text.
struct ProductionRecord {
    std::string time;      // local time the command started, "2027-01-05 06:01:02"
    std::string command;   // program, verify, read, blank-check, fuses, erase
    std::string device;    // the current device
    std::string deviceId;  // the device ID the part answered (revision bits clear), or ""
    std::string revision;  // its revision bits, decimal, or ""
    std::string serial;    // the serial number written into the part, or ""
    std::string checksum;  // the image's checksum where the command concerns program memory
    std::string config;    // the configuration word(s) where the command concerns them
    std::string result;    // ok, failed, cancelled, interrupted, refused, ...
    int exitCode = 0;      // the exit code batch mode gives for that outcome
    double seconds = 0;    // how long the command took
};

// The word of a command in the log (the batch option without its dashes).
std::string commandWord(DeviceCommandId id);
// The word of an outcome in the log.
std::string resultWord(OpResult result);
// "2027-01-05 06:01:02" for a point in time, local time.
std::string logTime(std::int64_t secondsSinceEpoch);
// The record of the command that has just run, from the current device, the image and what the
// command noted (device ID, serial number); the caller gives the outcome, its exit code, the
// start time and the duration.
ProductionRecord recordOfCommand(DeviceCommandId id, OpResult result, int exitCode,
                                 std::int64_t startedAt, double seconds);
// The CSV line of a record (without its line end); a field with a comma, a quote or a line end
// is quoted.
std::string productionLogLine(const ProductionRecord& record);

// Why the log could not be appended to (a folder, a FIFO, no permission, a missing folder), or
// nothing when it can: asked before the part is touched. Creates the file when it is missing.
std::optional<std::string> productionLogProblem(const std::filesystem::path& file);
// Appends the record (after the header when the file is empty); what failed, or nothing.
std::optional<std::string> appendProductionLog(const std::filesystem::path& file,
                                               const ProductionRecord& record);

}  // namespace tolmak

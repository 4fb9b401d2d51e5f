#pragma once
// The user's choices and the settings file beside the program. The file is read by line position,
// never by key name, and always written whole, 51 lines in a fixed order. The lines after the
// comment block (47 lines) came later, each at the end, so that an older, shorter file still
// reads as before.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_writer.h"
#include "shell_core/gpio_pins.h"

namespace tolmak {

inline constexpr int kSettingsVersion = 362;

struct Settings {
    std::string ProgramExtension = "hex";
    std::string DataExtension = "hex";
    std::string LastUsedProgFile;
    std::string LastUsedDataFile;
    std::int16_t Hextype = 8;
    std::int16_t SaveOnExit = 1;
    std::int16_t ShowProgWindow = 1;
    std::int16_t ShowDataWindow = 1;
    std::int16_t IDType = 1;
    std::int16_t ProgramID = 0;
    std::int16_t AutoVerify = 1;
    std::int16_t AutoFileLoad = 0;
    std::int16_t ShowPositionWindow = 1;
    std::int16_t OpenFileType = 0;
    std::int16_t BlankCheckAfterErase = 1;
    std::int16_t Colours = 1;
    // The oscillator calibration word (a RETLW, 34xxh) for a part whose own word is lost; 0 when
    // the user gave none.
    std::uint16_t OscCal = 0;
    // The production log every device command appends a line to (a CSV file); empty for none.
    std::string LogFile;
    // The speed check's result for this programmer: the fastest step (nanoseconds beyond the
    // documented serial times) that read the part right; the programmer runs every step at
    // twice it. -1 when no check was made: the timing comes from ProgDelay.
    std::int16_t SpeedTest = -1;
    // The pin map of a programmer on GPIO lines (shell_core/gpio_pins.h).
    std::string GpioPins = kDefaultGpioPins;
};

extern Settings gSettings;

// State of the shell that the settings file does not hold.
struct ShellState {
    std::filesystem::path SettingsPath;
    int ErrorCount = 0;
    int ExtendedKeysPresent = 1;
    std::string CommandLine;
};

extern ShellState gShell;

// The value part of a key=value line, upper-cased.
std::string LineValue(const std::string& line);
// The same value in the case it was written: the file extensions and remembered file names.
std::string lineValueAsWritten(const std::string& line);

// The decimal number at the front of a value (sign, digits, fraction; rounded to the nearest
// integer, halves to even, as the DOS conversion did); no digits gives 0. Nothing when the number
// lies outside -32768..32767, so that the field keeps its value.
bool parseLeadingNumber(const std::string& value, std::int16_t& out);
// The same without the range limit, for values that are only compared.
long long leadingNumber(const std::string& value);

// An oscillator calibration value as the user writes it: the RETLW word 34xxh or its byte xx, in
// hexadecimal, with or without 0x in front or h behind ("3470", "0x70", "70h"). The RETLW word,
// or nothing when the text is neither.
std::optional<std::uint16_t> parseOscillatorCalibration(const std::string& text);
// The word as the settings file and the dialog write it: four hexadecimal digits, "" for none.
std::string oscillatorCalibrationText(std::uint16_t word);
// The bandgap bits as the user writes them: one digit 0-3 (BG1 BG0 as a number); nothing else.
std::optional<std::uint16_t> parseBandgapBits(const std::string& text);

// Makes the speed check's result in the settings (SpeedTest) the programmer's margin, or the
// margin of ProgDelay when there is none. ReadSettings calls it.
void applySpeedSetting();

// Fills Settings, HardwareProfile, the device name, ConfigWord and the ID words from the settings
// file. Returns false when the file is no settings file of this version and has to be rewritten
// with the defaults: wrong header or version, or a line longer than any settings line can be
// (reading stopped, values left as they were; settingsFileRefusal says why). A file that ends
// before its last read line throws failure 62 with what was read so far taken.
bool ReadSettings();
// Why the last ReadSettings took the file for no settings file of this version ("its first line
// is not [TOLMAK]"); "" when it did not.
std::string settingsFileRefusal();
// The name under which a refused settings file is kept when the defaults replace it: the
// settings path with ".old" added (TOLMAK.INI.old).
std::filesystem::path oldSettingsPath();
// Before the defaults replace a refused settings file: keeps it whole under oldSettingsPath(),
// replacing an older one there, so that nothing of it is lost. False (and the reason in problem)
// when it could not be kept; nothing is done when the settings are not to be written at all.
bool keepRefusedSettingsFile(std::string& problem);
// Writes all 51 lines from the current values, unless SaveOnExit is Off; what failed, if anything
// (the old file stays whole). For the commands that tell the user themselves.
WriteOutcome saveSettingsFile();
// The same where a failure is one of the run's unexpected failures (start-up, the failure
// handler): a file that cannot be written is thrown as failure 75.
void WriteSettings();
// The 51 lines as WriteSettings writes them (without line ends).
std::string settingsFileText();

}  // namespace tolmak

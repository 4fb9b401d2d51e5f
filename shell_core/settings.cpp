#include "shell_core/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/protocol_timing.h"
#include "platform/failure.h"
#include "platform/text_case.h"
#include "platform/text_file.h"
#include "shell_core/printer_ports.h"

namespace fs = std::filesystem;

namespace tolmak {

Settings gSettings;
ShellState gShell;

namespace {

constexpr const char* kHeader = "[TOLMAK]";
// Lines up to this one must be there; the comment block follows, and after it the lines added
// since, which a file written before them does not have.
constexpr int kLastReadLine = 43;
constexpr std::uint16_t kRetlw = 0x3400;
constexpr std::uint16_t kRetlwOpcodeMask = 0x3F00;

std::string number(int value) {
    // Decimal with a blank in front of a non-negative number and a blank behind it.
    return (value >= 0 ? " " : "") + std::to_string(value) + " ";
}

std::string flag(int value) {
    return value == 1 ? "On" : "Off";
}

// One field of the file: how it is written and how its value is taken back.
struct Field {
    // FileName: a text field that keeps its case, because Linux names are case sensitive and a
    // remembered file must be found again as the one that was chosen.
    // Calibration: an oscillator calibration word, in hexadecimal, empty for none.
    // Measured: a number of 0 and more, empty (-1) for none.
    enum Kind { Text, FileName, Number, Flag, Fixed, Calibration, Measured };
    Kind kind;
    const char* key;  // the key and "=", or the whole fixed line
    std::string* text = nullptr;
    std::int16_t* integer = nullptr;
    std::uint16_t* word = nullptr;
};

std::int16_t configWordValue;
std::int16_t idValues[kIdWordCount];
std::int16_t versionValue;

std::vector<Field> layout() {
    Settings& s = gSettings;
    HardwareProfile& h = gHardware;
    return {
        {Field::Fixed, kHeader},
        {Field::Number, "version=", nullptr, &versionValue},
        {Field::Text, "device=", &gDevice.Name},
        {Field::Number, "Fuses=", nullptr, &configWordValue},
        {Field::Number, "ID0=", nullptr, &idValues[0]},
        {Field::Number, "ID1=", nullptr, &idValues[1]},
        {Field::Number, "ID2=", nullptr, &idValues[2]},
        {Field::Number, "ID3=", nullptr, &idValues[3]},
        {Field::FileName, "ProgramExtension=", &s.ProgramExtension},
        {Field::FileName, "DataExtension=", &s.DataExtension},
        {Field::FileName, "LastUsedProgFile=", &s.LastUsedProgFile},
        {Field::FileName, "LastUsedDataFile=", &s.LastUsedDataFile},
        {Field::Fixed, ""},
        {Field::Fixed, "[SETTINGS]"},
        {Field::Number, "Hextype=", nullptr, &s.Hextype},
        {Field::Flag, "SaveOnExit=", nullptr, &s.SaveOnExit},
        {Field::Flag, "ShowProgWindow=", nullptr, &s.ShowProgWindow},
        {Field::Flag, "ShowDataWindow=", nullptr, &s.ShowDataWindow},
        {Field::Number, "IDType=", nullptr, &s.IDType},
        {Field::Flag, "ProgramID=", nullptr, &s.ProgramID},
        {Field::Flag, "AutoVerify=", nullptr, &s.AutoVerify},
        {Field::Flag, "AutoFileLoad=", nullptr, &s.AutoFileLoad},
        {Field::Flag, "ShowPositionWindow=", nullptr, &s.ShowPositionWindow},
        {Field::Number, "OpenFileType=", nullptr, &s.OpenFileType},
        {Field::Flag, "BlankCheckAfterErase=", nullptr, &s.BlankCheckAfterErase},
        {Field::Flag, "Colours=", nullptr, &s.Colours},
        {Field::Fixed, ""},
        {Field::Fixed, "[HARDWARE]"},
        {Field::Number, "LptPort=", nullptr, &h.LptPort},
        {Field::Number, "ClkHi=", nullptr, &h.ClkHi},
        {Field::Number, "ClkLo=", nullptr, &h.ClkLo},
        {Field::Number, "OutHi=", nullptr, &h.OutHi},
        {Field::Number, "OutLo=", nullptr, &h.OutLo},
        {Field::Number, "VddOn=", nullptr, &h.VddOn},
        {Field::Number, "VddOff=", nullptr, &h.VddOff},
        {Field::Number, "VppOn=", nullptr, &h.VppOn},
        {Field::Number, "VppOff=", nullptr, &h.VppOff},
        {Field::Number, "VppOn2=", nullptr, &h.VppOn2},
        {Field::Number, "VppOff2=", nullptr, &h.VppOff2},
        {Field::Number, "DataIn=", nullptr, &h.DataIn},
        {Field::Number, "Dneg=", nullptr, &h.Dneg},
        {Field::Flag, "AutoAdjustment=", nullptr, &h.AutoAdjustment},
        {Field::Number, "ProgDelay=", nullptr, &h.ProgDelay},
        {Field::Fixed, ""},
        {Field::Fixed, ";You should increase ProgDelay value to slow down the programmer,"},
        {Field::Fixed, ";in case you get some error messages. (range: 0 to 32767)"},
        {Field::Fixed, ";For automatic adjustment turn AutoAdjustment=On."},
        {Field::Calibration, "OscCal=", nullptr, nullptr, &s.OscCal},
        {Field::FileName, "LogFile=", &s.LogFile},
        {Field::Measured, "SpeedTest=", nullptr, &s.SpeedTest},
        {Field::FileName, "GpioPins=", &s.GpioPins},
    };
}

// The words of the image are 16-bit patterns; the file holds them as signed 16-bit numbers.
void loadImageValues() {
    configWordValue = static_cast<std::int16_t>(gImage.ConfigWord);
    for (int k = 0; k < kIdWordCount; ++k)
        idValues[k] = static_cast<std::int16_t>(gImage.IdWords[k]);
    versionValue = kSettingsVersion;
}

void storeImageValues() {
    gImage.ConfigWord = static_cast<std::uint16_t>(configWordValue);
    for (int k = 0; k < kIdWordCount; ++k)
        gImage.IdWords[k] = static_cast<std::uint16_t>(idValues[k]);
}

}  // namespace

std::string LineValue(const std::string& line) {
    return upperCase(lineValueAsWritten(line));
}

std::string lineValueAsWritten(const std::string& line) {
    std::string text = line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::string value;
    // An "=" in the last position does not count.
    const auto eq = text.size() > 1 ? text.find('=') : std::string::npos;
    if (eq != std::string::npos && eq < text.size() - 1) {
        value = text.substr(eq + 1);
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    } else {
        value = text;
    }
    if (!value.empty() && value.back() == '=') value.clear();
    return value;
}

long long leadingNumber(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long double magnitude = 0;
    bool digits = false;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        magnitude = magnitude * 10 + (value[i++] - '0');
        digits = true;
    }
    if (i < value.size() && value[i] == '.') {
        long double scale = 0.1L;
        for (++i; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
            magnitude += (value[i] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits) return 0;
    if (magnitude > 1e15L) magnitude = 1e15L;
    // Halves go to the even neighbour, as the integer conversion of the original platform does.
    const long long rounded = std::llrint(static_cast<double>(magnitude));
    return negative ? -rounded : rounded;
}

bool parseLeadingNumber(const std::string& value, std::int16_t& out) {
    const long long n = leadingNumber(value);
    if (n < -32768 || n > 32767) return false;
    out = static_cast<std::int16_t>(n);
    return true;
}

std::optional<std::uint16_t> parseOscillatorCalibration(const std::string& text) {
    std::string digits = upperCase(text);
    if (digits.rfind("0X", 0) == 0) {
        digits.erase(0, 2);
    } else if (!digits.empty() && digits.back() == 'H') {
        digits.pop_back();
    }
    const bool hex =
        !digits.empty() && digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    if (!hex || (digits.size() > 2 && digits.size() != 4)) return std::nullopt;
    const auto value = static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
    if (digits.size() <= 2) return static_cast<std::uint16_t>(kRetlw | value);
    if ((value & kRetlwOpcodeMask) != kRetlw) return std::nullopt;
    return value;
}

std::optional<std::uint16_t> parseBandgapBits(const std::string& text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '3') return std::nullopt;
    return static_cast<std::uint16_t>(text[0] - '0');
}

std::string oscillatorCalibrationText(std::uint16_t word) {
    return word == 0 ? "" : FormatHex(word, 4);
}

std::string gSettingsRefusal;

std::string settingsFileRefusal() {
    return gSettingsRefusal;
}

fs::path oldSettingsPath() {
    fs::path old = writeTarget(gShell.SettingsPath);
    old += ".old";
    return old;
}

bool keepRefusedSettingsFile(std::string& problem) {
    problem.clear();
    if (gSettings.SaveOnExit != 1) return true;
    const auto existing = findExisting(gShell.SettingsPath);
    if (!existing) return true;
    // Renamed rather than copied: a file of any size is kept, at once and whole.
    if (std::rename(existing->c_str(), oldSettingsPath().c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

void applySpeedSetting() {
    if (gSettings.SpeedTest >= 0) {
        setProgrammerMargin(marginForMeasuredStep(static_cast<std::uint32_t>(gSettings.SpeedTest)));
    } else {
        setProgrammerMargin(std::nullopt);
    }
}

namespace {

bool readSettingsLines() {
    gSettingsRefusal.clear();
    TextReader reader;
    if (!reader.open(gShell.SettingsPath)) throw Failure(kFailureFileNotFound, "settings file");
    const auto fields = layout();
    // Every line the reader takes is read first, so that a file with a line that no settings
    // line can be is refused before anything of it is taken.
    std::vector<std::string> lines;
    while (lines.size() < fields.size()) {
        auto line = reader.readLine();
        if (!line) break;
        lines.push_back(std::move(*line));
    }
    reader.close();
    if (reader.lineTooLong()) {
        gSettingsRefusal = "it " + textProblemText(TextProblem::LineTooLong);
        return false;
    }
    loadImageValues();
    for (int lineNo = 1; lineNo <= static_cast<int>(fields.size()); ++lineNo) {
        const std::optional<std::string> line =
            lineNo <= static_cast<int>(lines.size())
                ? std::optional<std::string>(lines[static_cast<std::size_t>(lineNo - 1)])
                : std::nullopt;
        // A file that ends after the comment block was written before the lines that follow it.
        if (!line && lineNo > kLastReadLine) break;
        if (!line) {
            storeImageValues();
            throw Failure(kFailureInputPastEnd, "settings file ends early");
        }
        const Field& field = fields[lineNo - 1];
        if (lineNo == 1) {
            if (*line != kHeader) {
                gSettingsRefusal = std::string("its first line is not ") + kHeader;
                return false;
            }
            continue;
        }
        const std::string value =
            field.kind == Field::FileName ? lineValueAsWritten(*line) : LineValue(*line);
        switch (field.kind) {
            case Field::Fixed:
                break;
            case Field::Text:
            case Field::FileName:
                *field.text = value;
                break;
            case Field::Number:
                parseLeadingNumber(value, *field.integer);
                break;
            case Field::Flag:
                *field.integer = value == "ON" ? 1 : 0;
                break;
            case Field::Calibration:
                // An empty value gives none; a value that is no calibration word keeps the
                // field as it was.
                if (value.empty()) {
                    *field.word = 0;
                } else if (const auto word = parseOscillatorCalibration(value)) {
                    *field.word = *word;
                }
                break;
            case Field::Measured: {
                // Only a number of 0 and more is a result; anything else (empty, a sign, a
                // word, a number too large) is none, so that a damaged line never makes the
                // programmer faster than its ProgDelay.
                std::int16_t n = -1;
                const bool digits =
                    !value.empty() && std::isdigit(static_cast<unsigned char>(value[0]));
                *field.integer = digits && parseLeadingNumber(value, n) ? n : -1;
                break;
            }
        }
        if (lineNo == 2 && versionValue != kSettingsVersion) {
            gSettingsRefusal = "its version is " + std::to_string(versionValue) + ", not " +
                               std::to_string(kSettingsVersion);
            versionValue = kSettingsVersion;
            return false;
        }
    }
    storeImageValues();
    return true;
}

}  // namespace

bool ReadSettings() {
    const bool read = readSettingsLines();
    applySpeedSetting();
    return read;
}

std::string settingsFileText() {
    loadImageValues();
    std::string text;
    for (const Field& field : layout()) {
        text += field.key;
        switch (field.kind) {
            case Field::Fixed:
                break;
            case Field::Text:
            case Field::FileName:
                text += *field.text;
                break;
            case Field::Number:
                text += number(*field.integer);
                break;
            case Field::Flag:
                text += flag(*field.integer);
                break;
            case Field::Calibration:
                text += oscillatorCalibrationText(*field.word);
                break;
            case Field::Measured:
                if (*field.integer >= 0) text += number(*field.integer);
                break;
        }
        text += "\r\n";
    }
    return text;
}

WriteOutcome saveSettingsFile() {
    if (gSettings.SaveOnExit != 1) return WriteOutcome{true, {}};
    // A start-up that has not yet measured the bit delay (a new file, one that ended before its
    // ProgDelay) measures it now: the file always receives a real pass count.
    if (gHardware.ProgDelay == kProgDelayNotRead)
        gHardware.ProgDelay = measureBitDelayFor(gHardware.LptPort);
    return replaceFileContents(writeTarget(gShell.SettingsPath), settingsFileText());
}

void WriteSettings() {
    const WriteOutcome written = saveSettingsFile();
    if (!written) throw Failure(kFailurePathAccess, written.failure.text());
}

}  // namespace tolmak

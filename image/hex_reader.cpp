#include "image/hex_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "catalogue/device_descriptor.h"
#include "catalogue/device_traits.h"
#include "image/memory_image.h"
#include "image/pic_addresses.h"
#include "image/view_state.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

// At kSecondWordAddress14 the second configuration word of the parts that have one; on every
// other 14-bit part a word some tools write there (the factory calibration word of some flash
// parts, which stays the part's own), accepted and not kept.
constexpr int kNamedEepromBytes = 0x40;  // bytes kept at 0x2100 for the "8"/"R8" names
constexpr int kHighestDataFileAddress = 0x400;

// How long the boxes of a load stay on the screen, in seconds.
constexpr double kBadFileSeconds = 2;
constexpr double kOutOfRangeSeconds = 2;
constexpr double kNoConfigSeconds = 3;

// The program-memory entries and the data-memory entries that a load blanks before it starts.
constexpr int kProgramEntriesBlanked = 0x3001;
constexpr int kDataEntriesBlanked = 0x400;
constexpr std::uint16_t kBlankDataByte = 0xFF;

// A record ends in CR LF, or in LF alone as Linux tools write it. Otherwise the two characters
// after the checksum are skipped without being looked at, as they always were.
void skipLineEnd(HexCharSource& file) {
    if (file.next() == '\n') return;
    file.next();
}

HexReadOutcome badHexFile(bool isDataFile) {
    MessageBox(kBoxError, kBadFileSeconds, "", "Bad Hex file", "");
    if (!isDataFile) gViews.ProgramTitle = kEmptyProgramTitle;
    if (isDataFile || !gImage.DataPresent) gViews.DataTitle = kEmptyDataTitle;
    gSettings.LastUsedProgFile.clear();
    return HexReadOutcome::BadFile;
}

HexReadOutcome addressOutOfRange() {
    MessageBox(kBoxWarning, kOutOfRangeSeconds, "", "File Address Out of Range", "");
    return HexReadOutcome::OutOfRange;
}

void storeEepromByte(int index, std::uint16_t value) {
    SetDataByte(index, value);
    gImage.DataPresent = true;
}

void storeIdWord(int k, std::uint16_t word) {
    SetIdWord(k, word);
    gImage.IdWordsLoaded = true;
}

// Applies the extension rule to a chosen name: a three-character extension becomes the one
// offered next time and the rest the remembered base name. A name without one gets the offered
// extension, but only when the user typed it: a remembered name already carries its extension,
// whatever its length.
void settleFileName(std::string& name, int byName, std::string& extension, std::string& lastUsed) {
    if (hasThreeCharExtension(name)) {
        extension = name.substr(name.size() - 3);
        lastUsed = name.substr(0, name.size() - 4);
    } else if (!byName) {
        name += "." + extension;
    }
}

// The device a program file names on its last line (";PIC..." with the ";" taken off), if any.
std::optional<std::string> namedDevice(const std::string& lastLine) {
    if (lastLine.rfind(";PIC", 0) != 0) return std::nullopt;
    return lastLine.substr(1);
}

// Why a file that gave no first line could not be opened, as the system says it ("x.hex: No such
// file or directory"); nothing when it opened (it is empty).
std::string whyNotOpened(const std::string& name) {
    const auto existing = findExisting(name);
    std::FILE* file = std::fopen((existing ? existing->string() : name).c_str(), "rb");
    if (file == nullptr) return name + ": " + std::strerror(errno);
    std::fclose(file);
    return "";
}

// The first line of the file (empty when the file cannot be read) and its last line, and whether
// a line is too long for a HEX file.
struct PreScan {
    std::string firstLine;
    std::string lastLine;
    bool tooLong = false;
};

PreScan preScan(const std::string& name) {
    PreScan scan;
    TextReader file;
    if (!file.open(name)) return scan;
    if (auto first = file.readLineWithin(kLongestHexLine, scan.tooLong)) {
        scan.firstLine = scan.lastLine = *first;
    }
    if (scan.firstLine.empty()) return scan;
    while (auto line = file.readLineWithin(kLongestHexLine, scan.tooLong)) scan.lastLine = *line;
    return scan;
}

// After a good load on a device that keeps its oscillator calibration in the last program word,
// a file that sets that word would replace the calibration on a device that is programmed blank.
// The flash parts whose Program writes their own RETLW back whatever the file holds there lose
// nothing by such a file, so they are not warned: the word stays in the image all the same.
void warnIfLastLocationSet(std::vector<BoxText>& messages) {
    if (gDevice.CalibrationWord != 1 || gDevice.ProgramSize <= 0) return;
    if (keepsOscillatorWord(gDevice.Family)) return;
    if (GetProgramWord(gDevice.ProgramSize - 1) == gImage.BlankValue) return;
    messages.push_back({kBoxWarning, kModeOk, "Last Program Location is not blank.",
                        "This is OK only for UV devices.",
                        "(Correction for Internal RC oscilator)"});
}

}  // namespace

int HexFieldReader::ReadHexDigit() {
    return HexDigitValue(source_.next());
}

int HexFieldReader::ReadHexByte() {
    const int high = ReadHexDigit();
    const int low = ReadHexDigit();
    if (high == kNotHexDigit || low == kNotHexDigit) return kNotHexDigit;
    const int byte = high * 16 + low;
    RecordSum += byte;
    return byte;
}

int HexFieldReader::ReadHexAddress() {
    const int high = ReadHexByte();
    const int low = ReadHexByte();
    if (high == kNotHexDigit || low == kNotHexDigit) return kNotHexDigit;
    return high * 256 + low;
}

bool nameKeepsEepromData(const std::string& deviceName) {
    const std::string first7 = deviceName.substr(0, 7);
    const std::string first8 = deviceName.substr(0, 8);
    return (!first7.empty() && first7.back() == '8') ||
           (first8.size() >= 2 && first8.compare(first8.size() - 2, 2, "R8") == 0);
}

bool hasThreeCharExtension(const std::string& name) {
    return name.size() > 4 && name[name.size() - 4] == '.';
}

bool placeHexWord(int w, std::uint16_t word, bool isDataFile, bool& configSeen) {
    const DeviceDescriptor& device = gDevice;
    if (w < device.ProgramSize) {
        if (!isDataFile) {
            SetProgramWord(w, word);
            return true;
        }
        if (w > kHighestDataFileAddress) return false;
        SetDataByte(w, word);
        return true;
    }
    if (!isDataFile && device.DataSize > 0 && w >= kEepromAddress &&
        w < kEepromAddress + device.DataSize && word < 0x100) {
        storeEepromByte(w - kEepromAddress, word);
        return true;
    }
    if (!isTwelveBitFamily(device.Family)) {
        if (w >= kIdAddress14 && w < kIdAddress14 + kIdWordCount) {
            storeIdWord(w - kIdAddress14, word);
            return true;
        }
        if (w == kConfigAddress14) {
            gImage.ConfigWord = word;
            configSeen = true;
            return true;
        }
        if (w == kSecondWordAddress14) {
            if (device.FuseSet2 != 0) gImage.ConfigWord2 = word;
            return true;
        }
        if (w >= kEepromAddress && w < kEepromAddress + kNamedEepromBytes &&
            nameKeepsEepromData(device.Name)) {
            storeEepromByte(w - kEepromAddress, word & 0xFF);
            return true;
        }
        return false;
    }
    // The 12-bit cores: the ID words follow program memory, the configuration word lies at FFFh.
    if (w < device.ProgramSize + kIdWordCount) {
        storeIdWord(w - device.ProgramSize, word);
        return true;
    }
    if (w == kConfigAddress12) {
        gImage.ConfigWord = word;
        configSeen = true;
        return true;
    }
    return false;
}

namespace {

enum class RecordKind { Data, ExtendedAddress, StartAddress };

RecordKind recordKind(int type) {
    switch (type) {
        case kExtendedSegmentAddressType:
        case kExtendedLinearAddressType:
            return RecordKind::ExtendedAddress;
        case kStartSegmentAddressType:
        case kStartLinearAddressType:
            return RecordKind::StartAddress;
        default:
            return RecordKind::Data;
    }
}

}  // namespace

HexReadOutcome ReadHexRecords(HexCharSource& file, bool isDataFile) {
    const bool byteLayout = gSettings.Hextype == kHextypeInhx8m;
    HexFieldReader reader(file);
    bool configSeen = false;
    int previousType = 0;
    while (previousType != kEndRecordType) {
        if (file.next() != ':') return badHexFile(isDataFile);
        reader.RecordSum = 0;
        const int count = reader.ReadHexByte();
        const int address = reader.ReadHexAddress();
        const int type = reader.ReadHexByte();
        if (count == kNotHexDigit || address == kNotHexDigit || type == kNotHexDigit) {
            return badHexFile(isDataFile);
        }
        const RecordKind kind = recordKind(type);
        const int words = byteLayout ? count / 2 : count;
        int w = byteLayout ? address / 2 : address;
        for (int i = 0; i < words; ++i, ++w) {
            const int b1 = reader.ReadHexByte();
            const int b2 = reader.ReadHexByte();
            if (b1 == kNotHexDigit || b2 == kNotHexDigit) return badHexFile(isDataFile);
            const auto word =
                static_cast<std::uint16_t>(byteLayout ? b2 * 256 + b1 : b1 * 256 + b2);
            if (kind == RecordKind::Data) {
                if (!placeHexWord(w, word, isDataFile, configSeen)) return addressOutOfRange();
            } else if (kind == RecordKind::ExtendedAddress && word != 0) {
                return addressOutOfRange();
            }
        }
        if (reader.ReadHexByte() == kNotHexDigit) return badHexFile(isDataFile);
        skipLineEnd(file);
        if ((reader.RecordSum & 0xFF) != 0) return badHexFile(isDataFile);
        previousType = type;
    }
    if (!isDataFile && !configSeen) {
        MessageBox(kBoxWarning, kNoConfigSeconds, "Configuration word is not", "",
                   "included with hex file!!!");
    }
    return HexReadOutcome::Loaded;
}

HexLoad LoadProgramFile(std::string name, int byName,
                        const std::function<void(const std::string&)>& selectNamedDevice) {
    HexLoad load;
    if (name.empty() || name == "." + gSettings.ProgramExtension) return load;
    load.attempted = true;
    gViews.ProgramTitle = kEmptyProgramTitle;
    std::fill_n(gImage.ProgramMemory.begin(), kProgramEntriesBlanked, gImage.BlankValue);
    settleFileName(name, byName, gSettings.ProgramExtension, gSettings.LastUsedProgFile);

    const PreScan scan = preScan(name);
    if (scan.tooLong) {
        // No record is that long: a bad file, found before any of it is placed.
        load.outcome = badHexFile(false);
    } else if (scan.firstLine.empty()) {
        load.outcome = HexReadOutcome::BadFile;
        load.messages.push_back(
            {kBoxError, kBadFileSeconds, "", "Bad Hex file", whyNotOpened(name)});
    } else {
        // The writer closes a program file with the name of its device, which becomes current
        // before the records are placed, so that they land by that device's geometry.
        if (auto device = namedDevice(scan.lastLine); device && *device != gDevice.Name) {
            selectNamedDevice(*device);
        }
        FillBlank();

        TextReader file;
        file.open(name);
        gViews.ProgramTitle = name;
        FileCharSource source(file);
        load.outcome = ReadHexRecords(source, false);
        file.close();
        if (load.outcome == HexReadOutcome::Loaded) warnIfLastLocationSet(load.messages);
    }
    return load;
}

void OpenDataFile(int byName) {
    const std::string offered = "." + gSettings.DataExtension;
    std::string name;
    if (byName) {
        name = gSettings.LastUsedDataFile + offered;
    } else if (gSettings.OpenFileType == 1) {
        name = FileNameDialog("Open Data File", offered);
    } else {
        name = FileListDialog(" Open Data File ", "*" + offered);
    }
    openDataFileNamed(std::move(name), byName);
}

void openDataFileNamed(std::string name, int byName) {
    if (name.empty() || name == "." + gSettings.DataExtension) return;
    std::fill_n(gImage.DataMemory.begin(), kDataEntriesBlanked, kBlankDataByte);
    settleFileName(name, byName, gSettings.DataExtension, gSettings.LastUsedDataFile);

    gImage.DataPresent = false;
    TextReader file;
    file.open(name);
    gViews.DataTitle = name;
    FileCharSource source(file);
    ReadHexRecords(source, true);
    file.close();
    // Whatever the read gave is what the EEPROM part now holds to be programmed.
    gImage.DataPresent = true;

    gViews.DataViewTop = 0;
    ShowDataView();
}

}  // namespace tolmak

#include "image/hex_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "catalogue/device_traits.h"
#include "image/memory_image.h"
#include "image/pic_addresses.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

// At kSecondWordAddress14 the second configuration word of the parts that have one; on every
// other 14-bit part a word some tools write there (the factory calibration word of some flash
// parts, which stays the part's own), accepted and not kept.
constexpr int kNamedEepromBytes = 0x40;  // bytes kept at 0x2100 for the "8"/"R8" names
constexpr int kHighestDataFileAddress = 0x400;

// How long the configuration word's warning stays on the screen, in seconds. A file that is not
// loaded is said in a box that waits for Esc: the user must see that the image did not change.
constexpr double kNoConfigSeconds = 3;
constexpr BoxMode kRefusedFileMode = kModeEscOnly;

// The data-memory entries that a data load blanks before it starts.
constexpr int kDataEntriesBlanked = 0x400;
constexpr std::uint16_t kBlankDataByte = 0xFF;

// A record ends in CR LF, or in LF alone as Linux tools write it. Otherwise the two characters
// after the checksum are skipped without being looked at, as they always were.
void skipLineEnd(HexCharSource& file) {
    if (file.next() == '\n') return;
    file.next();
}

BoxText badHexFileBox(const std::string& why = "") {
    return {kBoxError, kRefusedFileMode, "", "Bad Hex file", why};
}

// Applies the extension rule to a chosen name: a three-character extension becomes the one
// offered next time and the rest the remembered base name. A name without one gets the offered
// extension, but only when the user typed it: a remembered name already carries its extension,
// whatever its length.
void settleFileName(std::string& name, bool byName, std::string& extension, std::string& lastUsed) {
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

bool placeHexWord(MemoryImage& image, const DeviceDescriptor& device, int w, std::uint16_t word,
                  bool isDataFile, bool& configSeen) {
    auto eepromByte = [&](int index, std::uint16_t value) {
        image.DataMemory[index] = value;
        image.DataPresent = true;
        return true;
    };
    auto idWord = [&](int k) {
        image.IdWords[k] = word;
        image.IdWordsLoaded = true;
        return true;
    };
    auto configWord = [&] {
        image.ConfigWord = word;
        configSeen = true;
        return true;
    };
    if (w < device.ProgramSize) {
        if (!isDataFile) {
            image.ProgramMemory[w] = word;
            return true;
        }
        if (w > kHighestDataFileAddress) return false;
        image.DataMemory[w] = word;
        return true;
    }
    if (!isDataFile && device.DataSize > 0 && w >= kEepromAddress &&
        w < kEepromAddress + device.DataSize && word < 0x100) {
        return eepromByte(w - kEepromAddress, word);
    }
    if (!isTwelveBitFamily(device.Family)) {
        if (w >= kIdAddress14 && w < kIdAddress14 + kIdWordCount) return idWord(w - kIdAddress14);
        if (w == kConfigAddress14) return configWord();
        if (w == kSecondWordAddress14) {
            if (device.FuseSet2 != 0) image.ConfigWord2 = word;
            return true;
        }
        if (w >= kEepromAddress && w < kEepromAddress + kNamedEepromBytes &&
            nameKeepsEepromData(device.Name)) {
            return eepromByte(w - kEepromAddress, word & 0xFF);
        }
        return false;
    }
    // The 12-bit cores: the ID words follow program memory, the configuration word lies at FFFh.
    if (w < device.ProgramSize + kIdWordCount) return idWord(w - device.ProgramSize);
    if (w == kConfigAddress12) return configWord();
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

HexReadOutcome ReadHexRecords(HexCharSource& file, bool isDataFile, MemoryImage& image,
                              const DeviceDescriptor& device, std::vector<BoxText>& messages) {
    auto bad = [&] {
        messages.push_back(badHexFileBox());
        return HexReadOutcome::BadFile;
    };
    auto outOfRange = [&] {
        messages.push_back({kBoxWarning, kRefusedFileMode, "", "File Address Out of Range", ""});
        return HexReadOutcome::OutOfRange;
    };
    const bool byteLayout = gSettings.Hextype == kHextypeInhx8m;
    HexFieldReader reader(file);
    bool configSeen = false;
    int previousType = 0;
    while (previousType != kEndRecordType) {
        if (file.next() != ':') return bad();
        reader.RecordSum = 0;
        const int count = reader.ReadHexByte();
        const int address = reader.ReadHexAddress();
        const int type = reader.ReadHexByte();
        if (count == kNotHexDigit || address == kNotHexDigit || type == kNotHexDigit) return bad();
        const RecordKind kind = recordKind(type);
        const int words = byteLayout ? count / 2 : count;
        int w = byteLayout ? address / 2 : address;
        for (int i = 0; i < words; ++i, ++w) {
            const int b1 = reader.ReadHexByte();
            const int b2 = reader.ReadHexByte();
            if (b1 == kNotHexDigit || b2 == kNotHexDigit) return bad();
            const auto word =
                static_cast<std::uint16_t>(byteLayout ? b2 * 256 + b1 : b1 * 256 + b2);
            if (kind == RecordKind::Data) {
                if (!placeHexWord(image, device, w, word, isDataFile, configSeen))
                    return outOfRange();
            } else if (kind == RecordKind::ExtendedAddress && word != 0) {
                return outOfRange();
            }
        }
        if (reader.ReadHexByte() == kNotHexDigit) return bad();
        skipLineEnd(file);
        if ((reader.RecordSum & 0xFF) != 0) return bad();
        previousType = type;
    }
    if (!isDataFile && !configSeen) {
        messages.push_back({kBoxWarning, kNoConfigSeconds, "Configuration word is not", "",
                            "included with hex file!!!"});
    }
    return HexReadOutcome::Loaded;
}

namespace {

// Whether records placed by one device's rules land as they would by the other's.
bool samePlacement(const DeviceDescriptor& a, const DeviceDescriptor& b) {
    return a.Name == b.Name && a.ProgramSize == b.ProgramSize && a.DataSize == b.DataSize &&
           a.Family == b.Family && a.FuseSet2 == b.FuseSet2;
}

// Reads a program file's records into a copy of the image as it stands once the device is
// current and the buffers are blank; the image itself is not touched.
HexReadOutcome readProgramInto(MemoryImage& loaded, const std::string& name,
                               const DeviceDescriptor& device, bool deviceChanges,
                               std::vector<BoxText>& messages) {
    loaded = gImage;
    if (deviceChanges) {
        // What making the device current does to the image.
        loaded.BlankValue = blankValueForFamily(device.Family);
        loaded.ConfigWord = loaded.BlankValue;
        loaded.ConfigWord2 = loaded.BlankValue;
        if (device.Name != gDevice.Name) clearBuffer(loaded);
    }
    fillBlank(loaded);
    TextReader file;
    file.open(name);
    FileCharSource source(file);
    const HexReadOutcome outcome = ReadHexRecords(source, false, loaded, device, messages);
    file.close();
    return outcome;
}

}  // namespace

HexLoad LoadProgramFile(std::string name, bool byName,
                        const std::function<void(const std::string&)>& selectNamedDevice) {
    HexLoad load;
    if (name.empty() || name == "." + gSettings.ProgramExtension) return load;
    load.attempted = true;
    // The remembered name and extension change with the image, only when the file is loaded.
    std::string extension = gSettings.ProgramExtension;
    std::string lastUsed = gSettings.LastUsedProgFile;
    settleFileName(name, byName, extension, lastUsed);

    const PreScan scan = preScan(name);
    if (scan.tooLong) {
        // No record is that long: a bad file, found before any of it is read.
        load.outcome = HexReadOutcome::BadFile;
        load.messages.push_back(badHexFileBox());
        return load;
    }
    if (scan.firstLine.empty()) {
        load.outcome = HexReadOutcome::BadFile;
        load.messages.push_back(badHexFileBox(whyNotOpened(name)));
        return load;
    }
    // The writer closes a program file with the name of its device, which becomes current with
    // the file, so that the records land by that device's geometry. They are read by the device
    // the selection would make current, which is made current only once the whole file is good.
    const auto named = namedDevice(scan.lastLine);
    const bool namesOther = named && *named != gDevice.Name;
    const std::optional<DeviceDescriptor> next =
        namesOther ? describeDeviceNamed(*named) : std::nullopt;
    MemoryImage loaded;
    load.outcome =
        readProgramInto(loaded, name, next ? *next : gDevice, next.has_value(), load.messages);
    if (load.outcome != HexReadOutcome::Loaded) return load;

    if (namesOther) {
        const DeviceDescriptor readBy = next ? *next : gDevice;
        selectNamedDevice(*named);
        // The catalogue changed between the read and the selection: the records are read again
        // by the device that is now current.
        if (!samePlacement(readBy, gDevice)) {
            load.messages.clear();
            load.outcome = readProgramInto(loaded, name, gDevice, false, load.messages);
            if (load.outcome != HexReadOutcome::Loaded) return load;
        }
    }
    loaded.ProgramTitle = name;
    gImage = loaded;
    gSettings.ProgramExtension = extension;
    gSettings.LastUsedProgFile = lastUsed;
    warnIfLastLocationSet(load.messages);
    return load;
}

HexLoad LoadDataFile(std::string name, bool byName) {
    HexLoad load;
    if (name.empty() || name == "." + gSettings.DataExtension) return load;
    load.attempted = true;
    std::string extension = gSettings.DataExtension;
    std::string lastUsed = gSettings.LastUsedDataFile;
    settleFileName(name, byName, extension, lastUsed);

    MemoryImage loaded = gImage;
    std::fill_n(loaded.DataMemory.begin(), kDataEntriesBlanked, kBlankDataByte);
    TextReader file;
    file.open(name);
    FileCharSource source(file);
    load.outcome = ReadHexRecords(source, true, loaded, gDevice, load.messages);

    file.close();
    if (load.outcome != HexReadOutcome::Loaded) return load;
    // What the file gave is what the EEPROM part now holds to be programmed.
    loaded.DataPresent = true;
    loaded.DataTitle = name;
    gImage = loaded;
    gSettings.DataExtension = extension;
    gSettings.LastUsedDataFile = lastUsed;
    return load;
}

}  // namespace tolmak

#include "catalogue/device_catalogue.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "image/hex_text.h"
#include "image/memory_image.h"
#include "platform/own_path.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

bool gFirstSelectionDone = false;
unsigned gDevicesMadeCurrent = 0;
constexpr const char* kFallbackDevice = "PIC16C84";
// The name of the descriptor that is really current. A selection by name is handed the wanted
// name in Name itself, so Name alone cannot tell whether the device changed, nor which device
// stays current when the wanted one is refused.
std::string gCurrentName = DeviceDescriptor{}.Name;

// Numbers in the catalogue are read like those of the settings file; a number out of range
// leaves the member as it was.
void takeNumber(const std::string& text, std::int16_t& member) {
    parseLeadingNumber(text, member);
}

void clearFuseLayout(DeviceDescriptor& d) {
    d.HasOsc2 = d.HasDataProtect = d.HasCP1 = d.HasCP0 = false;
    d.DataProtectMask = d.CP1Mask = d.CP0Mask = 0;
    d.BodenMask = d.PwrteMask = d.MpeenMask = d.NewMask = d.New1Mask = 0;
    d.MclreMask = d.WdteMask = d.LvpMask = d.WrtMask = d.DebMask = 0;
    d.BodenInverted = d.PwrteInverted = d.MpeenInverted = d.ParityMode = false;
    d.NewInverted = d.New1Inverted = d.MclreInverted = d.WdteInverted = false;
    d.LvpInverted = d.WrtInverted = d.DebInverted = false;
    d.Fosc2Mask = d.BandgapMask = d.IesoMask = d.FcmenMask = d.CcpmxMask = 0;
    d.IesoInverted = d.FcmenInverted = d.CcpmxInverted = false;
    d.ConfigAndMask = 0;
    d.Ieso2Mask = d.Fcmen2Mask = d.Config2AndMask = 0;
    d.Ieso2Inverted = d.Fcmen2Inverted = false;
}

// A named function with an inversion flag: the mask collects the bit, "/" sets the flag.
struct InvertibleName {
    const char* name;
    std::uint16_t DeviceDescriptor::*mask;
    bool DeviceDescriptor::*inverted;
};

constexpr InvertibleName kInvertibleNames[] = {
    {"BODEN", &DeviceDescriptor::BodenMask, &DeviceDescriptor::BodenInverted},
    {"PWRTE", &DeviceDescriptor::PwrteMask, &DeviceDescriptor::PwrteInverted},
    {"MPEEN", &DeviceDescriptor::MpeenMask, &DeviceDescriptor::MpeenInverted},
    {"NEW", &DeviceDescriptor::NewMask, &DeviceDescriptor::NewInverted},
    {"NEW1", &DeviceDescriptor::New1Mask, &DeviceDescriptor::New1Inverted},
    {"MCLRE", &DeviceDescriptor::MclreMask, &DeviceDescriptor::MclreInverted},
    {"WDTE", &DeviceDescriptor::WdteMask, &DeviceDescriptor::WdteInverted},
    {"LVP", &DeviceDescriptor::LvpMask, &DeviceDescriptor::LvpInverted},
    {"WRT", &DeviceDescriptor::WrtMask, &DeviceDescriptor::WrtInverted},
    {"DEB", &DeviceDescriptor::DebMask, &DeviceDescriptor::DebInverted},
    {"IESO", &DeviceDescriptor::IesoMask, &DeviceDescriptor::IesoInverted},
    {"FCMEN", &DeviceDescriptor::FcmenMask, &DeviceDescriptor::FcmenInverted},
    {"CCPMX", &DeviceDescriptor::CcpmxMask, &DeviceDescriptor::CcpmxInverted},
};

// The names that are not functions turned on and off: the mask their bit joins, and the flag
// they set (either may be absent).
struct MarkerName {
    std::string_view name;
    std::uint16_t DeviceDescriptor::*mask;
    bool DeviceDescriptor::*flag;
};
constexpr MarkerName kMarkerNames[] = {
    {"OSC2", nullptr, &DeviceDescriptor::HasOsc2},
    {"FOSC2", &DeviceDescriptor::Fosc2Mask, nullptr},
    {"BG", &DeviceDescriptor::BandgapMask, nullptr},
    {"DP", &DeviceDescriptor::DataProtectMask, &DeviceDescriptor::HasDataProtect},
    {"CPD", &DeviceDescriptor::DataProtectMask, &DeviceDescriptor::HasDataProtect},
    {"CPC", &DeviceDescriptor::DataProtectMask, &DeviceDescriptor::HasDataProtect},
    {"CP1", &DeviceDescriptor::CP1Mask, &DeviceDescriptor::HasCP1},
    {"CP0", &DeviceDescriptor::CP0Mask, &DeviceDescriptor::HasCP0},
};

// An on/off function: its mask, its inversion by a leading "/", and what goes with it.
void recordFunction(DeviceDescriptor& d, const std::string& name, bool slash, std::uint16_t value,
                    const std::vector<std::string>& deviceFields) {
    for (const auto& entry : kInvertibleNames) {
        if (name != entry.name) continue;
        d.*entry.mask |= value;
        if (slash) d.*entry.inverted = true;
        if (name == "MPEEN") d.ParityMode = true;
        if (name == "NEW") d.NewLabel = field(deviceFields, 11);
        if (name == "NEW1") d.New1Label = field(deviceFields, 12);
    }
}

// Records one named bit of a fuse-set line; bits named "0" are collected in zeroBits.
void recordFuseName(DeviceDescriptor& d, std::string name, int bit,
                    const std::vector<std::string>& deviceFields, std::uint16_t& zeroBits) {
    const bool slash = !name.empty() && name[0] == '/';
    if (slash) name.erase(0, 1);
    const auto value = static_cast<std::uint16_t>(1u << bit);
    if (name == "0") {
        zeroBits |= value;
        return;
    }
    for (const MarkerName& marker : kMarkerNames) {
        if (name != marker.name) continue;
        if (marker.mask != nullptr) d.*marker.mask |= value;
        if (marker.flag != nullptr) d.*marker.flag = true;
        return;
    }
    recordFunction(d, name, slash, value, deviceFields);
}

}  // namespace

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    // A tab counts as a blank: an editor may put tabs where the file had blanks.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size() && fields.size() < kMaxFields) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string field(const std::vector<std::string>& fields, std::size_t n) {
    return n < fields.size() ? fields[n] : std::string();
}

CatalogueLineKind lineKind(const std::string& line) {
    if (!line.empty() && line[0] == ';') return CatalogueLineKind::Comment;
    if (!line.empty() && line[0] == 'F') return CatalogueLineKind::FuseSet;
    return CatalogueLineKind::Device;
}

Catalogue parseCatalogue(const std::vector<std::string>& lines) {
    Catalogue catalogue;
    for (const std::string& line : lines) {
        switch (lineKind(line)) {
            case CatalogueLineKind::Comment:
                break;
            case CatalogueLineKind::FuseSet:
                catalogue.fuseSets.push_back(splitFields(line));
                break;
            case CatalogueLineKind::Device:
                if (catalogue.devices.size() < kMaxDeviceLines) {
                    catalogue.devices.push_back(splitFields(line));
                }
                break;
        }
    }
    return catalogue;
}

std::filesystem::path cataloguePath() {
    return cataloguePathFor(ownExecutablePath());
}

std::optional<Catalogue> readCatalogue(TextProblem* problem) {
    auto lines = readTextLines(cataloguePath(), problem);
    if (!lines) return std::nullopt;
    return parseCatalogue(*lines);
}

namespace {

constexpr int kDeviceIdField = 13;
constexpr int kFuseSet2Field = 14;
constexpr int kDeviceIdDigits = 4;
constexpr std::uint16_t kRevisionBits = 0x001F;
constexpr std::uint16_t kFourteenBits = 0x3FFF;

// The device ID field: four hexadecimal digits with the revision bits 0; "-" or no field means
// the part has no ID. Anything else is not an ID.
std::optional<std::uint16_t> deviceIdOf(const std::string& text) {
    if (text.empty() || text == "-") return std::uint16_t{0};
    if (text.size() != kDeviceIdDigits) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(std::toupper(static_cast<unsigned char>(c)));
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (value > kFourteenBits || (value & kRevisionBits) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

const std::vector<std::string>* findFuseSet(const Catalogue& catalogue, long long number) {
    for (const auto& line : catalogue.fuseSets)
        if (leadingNumber(field(line, 1)) == number) return &line;
    return nullptr;
}

// The second word's fuse set: fields 2 to 15 name bits 13 down to 0 (its bits 1:0 are no
// oscillator bits). Its functions and "0" bits are taken; other names have no function there.
void recordSecondWord(DeviceDescriptor& d, const std::vector<std::string>& fuses,
                      const std::vector<std::string>& deviceFields) {
    DeviceDescriptor word2;
    clearFuseLayout(word2);
    std::uint16_t zeroBits = 0;
    for (int fieldNo = 15; fieldNo >= 2; --fieldNo)
        recordFuseName(word2, field(fuses, fieldNo), 15 - fieldNo, deviceFields, zeroBits);
    d.Ieso2Mask = word2.IesoMask;
    d.Ieso2Inverted = word2.IesoInverted;
    d.Fcmen2Mask = word2.FcmenMask;
    d.Fcmen2Inverted = word2.FcmenInverted;
    d.Config2AndMask = static_cast<std::uint16_t>(kFourteenBits & ~zeroBits);
}

}  // namespace

std::optional<DeviceDescriptor> describeDevice(const std::vector<std::string>& f,
                                               const Catalogue& catalogue,
                                               const DeviceDescriptor& previous,
                                               DeviceRefusal* why) {
    auto refuse = [&](DeviceRefusal reason) -> std::optional<DeviceDescriptor> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (why) *why = DeviceRefusal::None;
    DeviceDescriptor d = previous;
    d.Name = field(f, 0);
    takeNumber(field(f, 1), d.ProgramSize);
    takeNumber(field(f, 2), d.DataSize);
    takeNumber(field(f, 3), d.Family);
    takeNumber(field(f, 4), d.FuseSet);
    takeNumber(field(f, 5), d.PinCount);
    takeNumber(field(f, 6), d.MaxPulses);
    std::string over = field(f, 7);
    d.OverProgramTimesPulses = false;
    if (!over.empty() && (over.back() == 'X' || over.back() == 'x')) {
        over.pop_back();
        d.OverProgramTimesPulses = true;
    }
    takeNumber(over, d.OverProgram);
    takeNumber(field(f, 8), d.CalibrationWord);
    takeNumber(field(f, 9), d.WarnCodeProtect);
    takeNumber(field(f, 10), d.VppLineSelect);
    // Fields past 12 meant nothing to the older families, so a user's old line may carry any text
    // there: it reads as no ID. A flash part's line is new, and a wrong ID there refuses it (a
    // wrong ID would warn about every part, a dropped one would check none).
    const auto id = deviceIdOf(field(f, kDeviceIdField));
    if (!id && isFlashFamily(d.Family)) return refuse(DeviceRefusal::BadDeviceId);
    d.DeviceId = id.value_or(0);
    // The second word's set is a fresh number for every line: an old line has none.
    d.FuseSet2 = 0;
    takeNumber(field(f, kFuseSet2Field), d.FuseSet2);

    clearFuseLayout(d);
    const std::uint16_t blank = blankValueForFamily(d.Family);
    const std::vector<std::string>* fuses = findFuseSet(catalogue, d.FuseSet);
    if (!fuses) return refuse(DeviceRefusal::FusesUndefined);
    std::uint16_t zeroBits = 0;
    for (int fieldNo = 13; fieldNo >= 2; --fieldNo) {
        recordFuseName(d, field(*fuses, fieldNo), 15 - fieldNo, f, zeroBits);
    }
    d.ConfigAndMask = static_cast<std::uint16_t>(blank & ~zeroBits);
    if (d.FuseSet2 != 0) {
        const std::vector<std::string>* fuses2 = findFuseSet(catalogue, d.FuseSet2);
        if (!fuses2) return refuse(DeviceRefusal::FusesUndefined);
        recordSecondWord(d, *fuses2, f);
    }
    return d;
}

namespace {

// The descriptor device line k gives, or nothing when the line is refused; a refused line's
// reason goes into refusals, or nowhere when there is none (a quiet attempt).
std::optional<DeviceDescriptor> describeLine(const Catalogue& catalogue, int k,
                                             std::vector<BoxText>* refusals) {
    if (k < 0 || static_cast<std::size_t>(k) >= catalogue.devices.size()) return std::nullopt;
    auto refuse = [&](const char* line1, const char* line2) -> std::optional<DeviceDescriptor> {
        if (refusals) refusals->push_back({kBoxWarning, kModeEscOnly, line1, line2, ""});
        return std::nullopt;
    };
    DeviceRefusal why = DeviceRefusal::None;
    auto described = describeDevice(catalogue.devices[k], catalogue, gDevice, &why);
    if (!described && why == DeviceRefusal::BadDeviceId)
        return refuse("Device ID of this Device", "is not valid.");
    if (!described) return refuse("Fuses for this Device", "are not defined.");
    // The image buffers have fixed sizes; a device larger than them would be written past their
    // ends, so such a line is refused like one without fuses.
    if (described->ProgramSize < 0 || described->ProgramSize > kProgramMemoryWords ||
        described->DataSize < 0 || described->DataSize > kDataMemoryBytes) {
        return refuse("Memory sizes of this Device", "are out of range.");
    }
    return described;
}

// Makes a described device current, and says what changed in change.
void makeCurrent(const DeviceDescriptor& described, DeviceChange& change) {
    const std::string previousName = gCurrentName;
    change.made = true;
    change.showName = gFirstSelectionDone;
    gDevice = described;
    ++gDevicesMadeCurrent;
    gCurrentName = gDevice.Name;
    gImage.BlankValue = blankValueForFamily(gDevice.Family);
    gImage.ConfigWord = gImage.BlankValue;
    gImage.ConfigWord2 = gImage.BlankValue;
    if (gDevice.Name != previousName) {
        change.nameChanged = true;
        ClearBuffer();
    }
    gFirstSelectionDone = true;
}

// The line a selection by this name makes current and its descriptor, with the fallbacks of a
// first selection; nothing when every line tried is refused (their reasons go into messages).
// Nothing is made current.
struct NamedLine {
    int line = -1;
    std::optional<DeviceDescriptor> device;
};
NamedLine lineForName(const Catalogue& catalogue, const std::vector<std::string>& names,
                      std::string& name, std::vector<BoxText>* messages) {
    auto find = [&](const std::string& wanted) -> int {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == wanted) return static_cast<int>(i);
        }
        return -1;
    };
    NamedLine found;
    int chosen = find(name);
    if (chosen < 0) {
        name = kFallbackDevice;
        chosen = find(name);
    }
    if (chosen >= 0) found = {chosen, describeLine(catalogue, chosen, messages)};
    // Without a current device (at start-up), a refused or missing device gives way to the
    // fallback device and then to the first line that can be made current, tried without a
    // message for each that cannot.
    if (!found.device && !gFirstSelectionDone) {
        const int fallback = find(kFallbackDevice);
        if (fallback >= 0 && fallback != chosen)
            found = {fallback, describeLine(catalogue, fallback, nullptr)};
        for (int i = 0; !found.device && i < static_cast<int>(names.size()); ++i)
            found = {i, describeLine(catalogue, i, nullptr)};
    }
    return found;
}

}  // namespace

DeviceChange makeDeviceCurrentFrom(const Catalogue& catalogue, int k, bool quiet) {
    DeviceChange change;
    const auto described = describeLine(catalogue, k, quiet ? nullptr : &change.messages);
    if (described) makeCurrent(*described, change);
    return change;
}

namespace {

// The catalogue read for a selection, with the device names put into it; a missing or corrupt
// file is said in its messages and leaves the name of the current device.
std::optional<Catalogue> readForSelection(Selection& selection) {
    selection.before = gCurrentName;
    auto catalogue = readCatalogue();
    if (!catalogue) {
        selection.messages.push_back(
            {kBoxError, 3, "File DEVICE.INI is mising", "or it is corrupt.", ""});
        gDevice.Name = gCurrentName;
        return catalogue;
    }
    selection.catalogueRead = true;
    for (const auto& device : catalogue->devices) selection.names.push_back(field(device, 0));
    return catalogue;
}

}  // namespace

DeviceChange makeDeviceLineCurrent(int k) {
    const auto catalogue = readCatalogue();
    return catalogue ? makeDeviceCurrentFrom(*catalogue, k) : DeviceChange{};
}

Selection selectDeviceByName() {
    Selection selection;
    const auto catalogue = readForSelection(selection);
    if (!catalogue) return selection;
    const NamedLine found =
        lineForName(*catalogue, selection.names, gDevice.Name, &selection.messages);
    if (found.device) {
        makeCurrent(*found.device, selection);
    } else {
        if (!gFirstSelectionDone)
            selection.messages.push_back(
                {kBoxError, 3, "File DEVICE.INI holds", "no usable device.", ""});
        // A refused name does not stay beside the descriptor of another device.
        gDevice.Name = gCurrentName;
    }
    return selection;
}

std::optional<DeviceDescriptor> describeDeviceNamed(std::string name) {
    const auto catalogue = readCatalogue();
    if (!catalogue) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& device : catalogue->devices) names.push_back(field(device, 0));
    return lineForName(*catalogue, names, name, nullptr).device;
}

Selection catalogueForChooser() {
    Selection selection;
    readForSelection(selection);
    return selection;
}

unsigned devicesMadeCurrent() {
    return gDevicesMadeCurrent;
}

bool firstSelectionDone() {
    return gFirstSelectionDone;
}
void resetSelectionState() {
    gFirstSelectionDone = false;
    gCurrentName = gDevice.Name;
}

}  // namespace tolmak

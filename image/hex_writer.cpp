#include "image/hex_writer.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "image/hex_reader.h"
#include "image/hex_text.h"
#include "image/pic_addresses.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kWordsPerRecord = 4;
constexpr std::uint16_t kBlankWord12 = 0xFFF;
constexpr std::uint16_t kBlankDataByte = 0xFF;
constexpr const char* kEndRecord = ":00000001FF";

struct Layout {
    bool byteLayout;  // INHX8M: byte counts and addresses, low byte first
    int step() const { return byteLayout ? 2 : 1; }
};

// One data record of type 00 holding the given words from word address firstWord on.
std::string dataRecord(const Layout& layout, int firstWord, std::span<const std::uint16_t> words) {
    const int address = layout.step() * firstWord;
    const int length = layout.step() * static_cast<int>(words.size());
    int sum = length + ((address >> 8) & 0xFF) + (address & 0xFF);
    std::string data;
    for (const std::uint16_t w : words) {
        const int low = w & 0xFF;
        const int high = (w & 0xFF00) / 256;
        sum += low + high;
        data += layout.byteLayout ? FormatHex(low, 2) + FormatHex(high, 2) : FormatHex(w, 4);
    }
    const int checksum = 256 - (sum & 0xFF);
    return ":" + FormatHex(length, 2) + FormatHex(address, 4) + "00" + data +
           FormatHex(checksum, 2);
}

// The words in groups of four from word address firstWord on; a group whose words are all blank
// is left out.
void appendGroups(std::vector<std::string>& lines, const Layout& layout, int firstWord,
                  std::span<const std::uint16_t> words, std::uint16_t blank) {
    for (std::size_t i = 0; i < words.size(); i += kWordsPerRecord) {
        const auto group =
            words.subspan(i, std::min<std::size_t>(kWordsPerRecord, words.size() - i));
        if (std::all_of(group.begin(), group.end(), [&](std::uint16_t w) { return w == blank; })) {
            continue;
        }
        lines.push_back(dataRecord(layout, firstWord + static_cast<int>(i), group));
    }
}

// The part of a buffer that belongs to the device; never more than the buffer holds.
template <typename Buffer>
std::span<const std::uint16_t> devicePart(const Buffer& buffer, int size) {
    const auto count =
        static_cast<std::size_t>(std::clamp<int>(size, 0, static_cast<int>(buffer.size())));
    return std::span<const std::uint16_t>(buffer.data(), count);
}

}  // namespace

std::vector<std::string> hexFileLines(const MemoryImage& image, const DeviceDescriptor& device,
                                      int hextype, bool isDataFile) {
    const Layout layout{hextype == kHextypeInhx8m};
    const bool core14 = !isTwelveBitFamily(device.Family);
    const std::uint16_t programBlank = core14 ? image.BlankValue : kBlankWord12;
    std::vector<std::string> lines;

    if (isDataFile) {
        appendGroups(lines, layout, 0, devicePart(image.DataMemory, device.DataSize),
                     kBlankDataByte);
    } else {
        appendGroups(lines, layout, 0, devicePart(image.ProgramMemory, device.ProgramSize),
                     programBlank);
    }
    lines.push_back(dataRecord(layout, core14 ? kIdAddress14 : device.ProgramSize, image.IdWords));
    const std::uint16_t config[] = {image.ConfigWord};
    lines.push_back(dataRecord(layout, core14 ? kConfigAddress14 : kConfigAddress12, config));
    // The second configuration word follows the first, in address order, on the parts that
    // have one; it is written always, as the first is.
    if (core14 && device.FuseSet2 != 0) {
        const std::uint16_t config2[] = {image.ConfigWord2};
        lines.push_back(dataRecord(layout, kSecondWordAddress14, config2));
    }
    if (!isDataFile && device.DataSize > 0) {
        appendGroups(lines, layout, kEepromAddress, devicePart(image.DataMemory, device.DataSize),
                     programBlank);
    }
    lines.push_back(kEndRecord);
    if (!isDataFile) lines.push_back(";" + device.Name);
    return lines;
}

bool WriteHexFile(const std::string& name, bool isDataFile, std::vector<BoxText>& messages) {
    const auto lines = hexFileLines(gImage, gDevice, gSettings.Hextype, isDataFile);
    // A link is followed, and a folder, a device or a read-only file in the way is refused.
    ReplacingWriter out(writeTarget(name));
    for (const std::string& line : lines) out.writeLine(line);
    if (out.commit()) return true;
    messages.push_back({kBoxError, kModeOk, "Cannot write " + name, out.failure().reason, ""});
    return false;
}

HexSave saveHexFile(const std::string& name, bool isDataFile) {
    HexSave save;
    std::string& extension = isDataFile ? gSettings.DataExtension : gSettings.ProgramExtension;
    if (name.empty() || name == "." + extension) return save;
    save.attempted = true;
    save.written = WriteHexFile(name, isDataFile, save.messages);
    if (!save.written) return save;
    (isDataFile ? gImage.DataTitle : gImage.ProgramTitle) = name;
    if (hasThreeCharExtension(name)) {
        extension = name.substr(name.size() - 3);
        (isDataFile ? gSettings.LastUsedDataFile : gSettings.LastUsedProgFile) =
            name.substr(0, name.size() - 4);
    }
    return save;
}

}  // namespace tolmak

#include "hex_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/memory_image.h"
#include "operations/operation_frame.h"
#include "platform/own_path.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"

namespace fs = std::filesystem;

namespace tolmak::test {

ProgramFolder::ProgramFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolmak-hex-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
    writeBytes(path_ / "DEVICE.INI", kTestCatalogue);
    overrideExecutablePath(path_ / "tolmak");
    setStartupDefaults();
    resetSelectionState();
    SelectDevice(kSelectByName);
    ClearBuffer();
    shownMessages().clear();
}

ProgramFolder::~ProgramFolder() {
    overrideExecutablePath({});
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool useDevice(const std::string& name) {
    // The test catalogue's lines name no second fuse set: none carries over from a device that
    // was given one.
    gDevice.FuseSet2 = 0;
    gDevice.Config2AndMask = 0;
    gDevice.Name = name;
    SelectDevice(kSelectByName);
    ClearBuffer();
    return gDevice.Name == name;
}

void giveSecondConfigWord() {
    constexpr std::int16_t kSecondFuseSet = 2;
    constexpr std::uint16_t kSecondWordBits = 0x0003;
    gDevice.FuseSet2 = kSecondFuseSet;
    gDevice.Config2AndMask = kSecondWordBits;
}

std::string record(int count, int address, int type, const std::vector<int>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto hex2 = [](int byte) {
        return std::string{kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
    };
    int sum = count + (address >> 8) + (address & 0xFF) + type;
    std::string text = ":" + hex2(count) + hex2(address >> 8) + hex2(address & 0xFF) + hex2(type);
    for (int byte : bytes) {
        sum += byte;
        text += hex2(byte);
    }
    return text + hex2((0x100 - (sum & 0xFF)) & 0xFF);
}

int viewsSentToTop(const std::string& which) {
    const auto& redraws = recordingFrontEnd().redraws;
    return static_cast<int>(std::count(redraws.begin(), redraws.end(), which));
}

HexReadOutcome readRecords(const std::string& text, bool isDataFile) {
    TextCharSource source(text);
    std::vector<BoxText> messages;
    const HexReadOutcome outcome = ReadHexRecords(source, isDataFile, gImage, gDevice, messages);
    for (const BoxText& box : messages)
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
    return outcome;
}

std::string record(int address, int type, const std::vector<int>& bytes) {
    return record(static_cast<int>(bytes.size()), address, type, bytes);
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fillRandomImage(std::mt19937& rng, bool wideData) {
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    std::uniform_int_distribution<int> byte(0, 0xFF);
    std::uniform_int_distribution<int> percent(0, 99);
    FillBlank();
    const std::uint16_t programBlank = gImage.BlankValue;
    for (int w = 0; w < gDevice.ProgramSize; ++w) {
        if (w % 4 == 0 && percent(rng) < 40) {
            w += 3;
            continue;
        }
        gImage.ProgramMemory[w] =
            percent(rng) < 20 ? programBlank : static_cast<std::uint16_t>(word(rng));
    }
    for (int a = 0; a < gDevice.DataSize; ++a) {
        if (a % 4 == 0 && percent(rng) < 40) {
            a += 3;
            continue;
        }
        const int value = wideData ? word(rng) : byte(rng);
        gImage.DataMemory[a] = percent(rng) < 20 ? 0xFF : static_cast<std::uint16_t>(value);
    }
    for (auto& id : gImage.IdWords) id = static_cast<std::uint16_t>(word(rng));
    gImage.ConfigWord = static_cast<std::uint16_t>(word(rng));
    gImage.ConfigWord2 = static_cast<std::uint16_t>(word(rng));
}

fs::path fixturePath(const std::string& name) {
    return fs::path(TOLMAK_HEX_FIXTURES) / name;
}

}  // namespace tolmak::test

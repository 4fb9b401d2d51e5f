// Writer then reader: an image of any contents for a device of the shipped catalogue, written in
// either layout as a program or a data file, reads back the same without a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/device_catalogue.h"
#include "fuzz/fuzz_support.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

using namespace tolmak;

namespace {

constexpr std::uint16_t kScrambled = 0x5A5A;
constexpr std::uint16_t kByteMask = 0xFF;
constexpr int kMaxRunWords = 32;

// The image the input describes: the ID words and configuration words first, then runs of words
// (a start address, a length, the words) laid into program memory and the EEPROM data, each
// wrapped to its device size. What no run sets stays blank, so that the written file, and with
// it the time of a run, grows with the input rather than with the device.
void fillImage(fuzz::Choices& choices) {
    for (auto& id : gImage.IdWords) id = choices.word();
    gImage.ConfigWord = choices.word();
    gImage.ConfigWord2 = choices.word();
    while (!choices.rest().empty()) {
        const std::uint16_t start = choices.word();
        const bool eeprom = (start & 0x8000) != 0;
        const int size = eeprom ? gDevice.DataSize : gDevice.ProgramSize;
        const int words = choices.byte() % (kMaxRunWords + 1);
        if (size <= 0) continue;
        for (int i = 0; i < words; ++i) {
            const int at = ((start & 0x7FFF) + i) % size;
            const std::uint16_t word = choices.word();
            if (eeprom) {
                // EEPROM entries are bytes, whatever filled them.
                gImage.DataMemory[at] = word & kByteMask;
            } else {
                gImage.ProgramMemory[at] = word;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetProgram();
    fuzz::Choices choices(data, size);
    bool isDataFile = false;
    if (!fuzz::chooseLayoutAndDevice(choices, isDataFile)) return 0;

    FillBlank();
    fillImage(choices);
    const MemoryImage written = gImage;

    std::string text;
    for (const std::string& line : hexFileLines(gImage, gDevice, gSettings.Hextype, isDataFile))
        text += line + "\r\n";
    // As a load does: the image blank, and what only the file can bring back overwritten.
    FillBlank();
    gImage.IdWords.fill(kScrambled);
    gImage.ConfigWord = kScrambled;
    gImage.ConfigWord2 = kScrambled;

    TextCharSource source(text);
    std::vector<BoxText> messages;
    FUZZ_CHECK(ReadHexRecords(source, isDataFile, gImage, gDevice, messages) ==
               HexReadOutcome::Loaded);
    FUZZ_CHECK(messages.empty());
    if (!isDataFile) {
        for (int w = 0; w < gDevice.ProgramSize; ++w)
            FUZZ_CHECK(gImage.ProgramMemory[w] == written.ProgramMemory[w]);
    }
    for (int a = 0; a < gDevice.DataSize; ++a)
        FUZZ_CHECK(gImage.DataMemory[a] == written.DataMemory[a]);
    FUZZ_CHECK(gImage.IdWords == written.IdWords);
    FUZZ_CHECK(gImage.ConfigWord == written.ConfigWord);
    // Only a part with a second configuration word carries it in its files.
    FUZZ_CHECK(gImage.ConfigWord2 == (gDevice.FuseSet2 != 0 ? written.ConfigWord2 : kScrambled));
    return 0;
}

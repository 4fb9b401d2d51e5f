// The opening of a program or data file, pre-scan and device change by the ";PIC" line included,
// on an input held in memory. A file that is not loaded leaves the image, the device and the
// titles exactly as they were. After a loaded program file the words past the device and the
// EEPROM entries past what it keeps are blank; after a data file program memory is untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/device_catalogue.h"
#include "fuzz/fuzz_support.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

using namespace tolmak;

namespace {

constexpr std::uint16_t kCanary = 0xA5C3;
constexpr std::uint16_t kBlankDataByte = 0xFF;
constexpr int kNamedEepromBytes = 0x40;
constexpr int kDataEntriesBlanked = 0x400;

int namedReach(const DeviceDescriptor& d) {
    return !isTwelveBitFamily(d.Family) && nameKeepsEepromData(d.Name) ? kNamedEepromBytes : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    fuzz::resetProgram();
    fuzz::Choices choices(data, size);
    bool isDataFile = false;
    if (!fuzz::chooseLayoutAndDevice(choices, isDataFile)) return 0;
    const std::string chosenName = gDevice.Name;
    file.fill(choices.rest());
    gImage.ProgramMemory.fill(kCanary);
    gImage.DataMemory.fill(kCanary);
    const MemoryImage before = gImage;

    if (isDataFile) {
        openDataFileNamed(file.path(), 1);
    } else {
        openProgramFileNamed(file.path(), 1);
    }
    bool refused = false;
    for (const ShownMessage& box : shownMessages()) {
        refused =
            refused || box.line2 == "Bad Hex file" || box.line2 == "File Address Out of Range";
    }
    if (refused) {
        FUZZ_CHECK(gDevice.Name == chosenName);
        FUZZ_CHECK(gImage.ProgramMemory == before.ProgramMemory);
        FUZZ_CHECK(gImage.DataMemory == before.DataMemory);
        FUZZ_CHECK(gImage.IdWords == before.IdWords);
        FUZZ_CHECK(gImage.ConfigWord == before.ConfigWord &&
                   gImage.ConfigWord2 == before.ConfigWord2);
        FUZZ_CHECK(gImage.DataPresent == before.DataPresent &&
                   gImage.IdWordsLoaded == before.IdWordsLoaded);
        FUZZ_CHECK(gImage.ProgramTitle == before.ProgramTitle &&
                   gImage.DataTitle == before.DataTitle);
    } else if (!isDataFile) {
        // Everything the device does not hold stays blank.
        for (int w = gDevice.ProgramSize; w < kProgramMemoryWords; ++w) {
            FUZZ_CHECK(gImage.ProgramMemory[w] == gImage.BlankValue);
        }
        const int reach = std::max<int>(gDevice.DataSize, namedReach(gDevice));
        for (int a = reach; a < kDataMemoryBytes; ++a) {
            FUZZ_CHECK(gImage.DataMemory[a] == kBlankDataByte);
        }
    } else {
        FUZZ_CHECK(gImage.ProgramMemory == before.ProgramMemory);
        FUZZ_CHECK(gDevice.Name == chosenName);
        const int reach = std::max<int>(std::min<int>(gDevice.ProgramSize, kDataEntriesBlanked + 1),
                                        namedReach(gDevice));
        for (int a = reach; a < kDataMemoryBytes; ++a) {
            FUZZ_CHECK(gImage.DataMemory[a] ==
                       (a < kDataEntriesBlanked ? kBlankDataByte : kCanary));
        }
        FUZZ_CHECK(gImage.DataPresent);
    }
    FUZZ_CHECK(gImage.BlankValue == blankValueForFamily(gDevice.Family));
    return 0;
}

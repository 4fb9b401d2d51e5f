// The HEX record reader on text in memory, for a current device of any geometry that device
// selection accepts. Nothing may be written outside what the placement rules give that device,
// and a refused file is always reported.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "catalogue/device_descriptor.h"
#include "fuzz/fuzz_support.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

using namespace tolmak;

namespace {

constexpr std::uint16_t kCanary = 0xA5C3;
constexpr int kNamedEepromBytes = 0x40;
constexpr int kHighestDataFileAddress = 0x400;

// The EEPROM entries a read may set: by the device's data size (program files only), by the
// program-size rule (data files only), and the named rule of the 14-bit devices.
int dataEntriesReachable(const DeviceDescriptor& d, bool isDataFile) {
    int reach = 0;
    if (isDataFile) {
        reach = std::min<int>(d.ProgramSize, kHighestDataFileAddress + 1);
    } else if (d.DataSize > 0) {
        reach = d.DataSize;
    }
    if (!isTwelveBitFamily(d.Family) && nameKeepsEepromData(d.Name)) {
        reach = std::max(reach, kNamedEepromBytes);
    }
    return reach;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetProgram();
    fuzz::Choices choices(data, size);
    const std::uint8_t options = choices.byte();
    gSettings.Hextype = (options & 1) ? kHextypeInhx16 : kHextypeInhx8m;
    const bool isDataFile = (options & 2) != 0;
    gDevice = fuzz::chosenDevice(choices);
    gImage.BlankValue = blankValueForFamily(gDevice.Family);
    gImage.ProgramMemory.fill(kCanary);
    gImage.DataMemory.fill(kCanary);
    gImage.ConfigWord2 = kCanary;
    const MemoryImage before = gImage;
    const Settings settingsBefore = gSettings;

    TextCharSource source(choices.rest());
    std::vector<BoxText> messages;
    const HexReadOutcome outcome = ReadHexRecords(source, isDataFile, gImage, gDevice, messages);

    const int programReach = isDataFile ? 0 : gDevice.ProgramSize;
    for (int w = programReach; w < kProgramMemoryWords; ++w) {
        FUZZ_CHECK(gImage.ProgramMemory[w] == kCanary);
    }
    for (int a = dataEntriesReachable(gDevice, isDataFile); a < kDataMemoryBytes; ++a) {
        FUZZ_CHECK(gImage.DataMemory[a] == kCanary);
    }
    // Only a 14-bit part with a second configuration word keeps the word at 2008h.
    if (gDevice.FuseSet2 == 0 || isTwelveBitFamily(gDevice.Family)) {
        FUZZ_CHECK(gImage.ConfigWord2 == kCanary);
    }
    FUZZ_CHECK(gImage.BlankValue == before.BlankValue);
    // Titles and names are the loads' to change (the views' positions are the screen's).
    FUZZ_CHECK(gImage.ProgramTitle == before.ProgramTitle && gImage.DataTitle == before.DataTitle);
    FUZZ_CHECK(gSettings.LastUsedProgFile == settingsBefore.LastUsedProgFile);
    if (outcome != HexReadOutcome::Loaded) FUZZ_CHECK(!messages.empty());
    FUZZ_CHECK(shownMessages().empty());
    return 0;
}

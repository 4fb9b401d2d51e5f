// DEVICE.INI from an input held in memory, every device line of it made current in turn. A
// refused line leaves the current device and the image as they were; an accepted one fits the
// image buffers and sets the blank value of its family.
#include <cstddef>
#include <cstdint>

#include "catalogue/device_catalogue.h"
#include "fuzz/fuzz_support.h"
#include "image/memory_image.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"

using namespace tolmak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    fuzz::resetProgram();
    file.fill(std::string_view(reinterpret_cast<const char*>(data), size));
    auto lines = readTextLines(file.path());
    FUZZ_CHECK(lines.has_value());
    const Catalogue catalogue = parseCatalogue(*lines);
    FUZZ_CHECK(catalogue.devices.size() <= static_cast<std::size_t>(kMaxDeviceLines));

    for (int k = 0; k < static_cast<int>(catalogue.devices.size()); ++k) {
        FUZZ_CHECK(catalogue.devices[k].size() <= static_cast<std::size_t>(kMaxFields));
        const DeviceDescriptor device = gDevice;
        const MemoryImage image = gImage;
        resetBoxes();
        const DeviceChange change = makeDeviceCurrentFrom(catalogue, k);
        FUZZ_CHECK(shownMessages().empty());
        if (change.made) {
            FUZZ_CHECK(gDevice.Name == field(catalogue.devices[k], 0));
            FUZZ_CHECK(gDevice.ProgramSize >= 0 && gDevice.ProgramSize <= kProgramMemoryWords);
            FUZZ_CHECK(gDevice.DataSize >= 0 && gDevice.DataSize <= kDataMemoryBytes);
            FUZZ_CHECK(gImage.BlankValue == blankValueForFamily(gDevice.Family));
            FUZZ_CHECK((gDevice.ConfigAndMask & ~gImage.BlankValue) == 0);
        } else {
            FUZZ_CHECK(fuzz::sameDescriptor(gDevice, device));
            FUZZ_CHECK(fuzz::sameImageContents(gImage, image));
            FUZZ_CHECK(change.messages.size() == 1);
        }
    }
    return 0;
}

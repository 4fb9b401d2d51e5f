// SN.INI, read by line position when a Program command starts. Whatever the file holds, the
// serial number goes only into the RETLW words it names inside the device's program memory, a
// damaged file is refused with nothing taken, and the file written for a number reads back as
// that number.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fuzz/fuzz_support.h"
#include "image/memory_image.h"
#include "operations/serial_number.h"

using namespace tolmak;

namespace {

// SN.INI is looked for in the current folder: a folder made once holds it as a link to the
// in-memory file, so that no input goes through a file system. The target changes its current
// folder to that one, so give it its corpus folders as absolute paths.
fuzz::MemoryFile& serialFile() {
    static fuzz::MemoryFile file;
    static const bool linked = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("tolmak-sn-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::remove(folder / kSerialFileName);
        std::filesystem::create_symlink(file.path(), folder / kSerialFileName);
        std::filesystem::current_path(folder);
        return true;
    }();
    (void)linked;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile& file = serialFile();
    fuzz::resetProgram();
    fuzz::Choices choices(data, size);
    gDevice.ProgramSize = static_cast<std::int16_t>(choices.byte() % 4 == 0 ? 512 : 1024);
    gSerial = {};
    for (std::size_t i = 0; i < kProgramMemoryWords; ++i) gImage.ProgramMemory[i] = 0x3FFF;

    file.fill(choices.rest());
    const SerialNumberRecord held = gSerial;
    if (!ApplySerialNumber(0)) {
        // A damaged file is refused: nothing of it is taken, nothing goes into the image.
        FUZZ_CHECK(gSerial.SerialNumber == held.SerialNumber);
        for (std::size_t i = 0; i < kProgramMemoryWords; ++i)
            FUZZ_CHECK(gImage.ProgramMemory[i] == 0x3FFF);
        return 0;
    }
    FUZZ_CHECK(gSerial.SerialLength <= kSerialMaxLength);
    const int start = gSerial.StartLocation;
    const int length = gSerial.SerialLength;
    const bool placed = length >= 1 && start >= 1 && start <= gDevice.ProgramSize - length;
    for (int a = 0; a < kProgramMemoryWords; ++a) {
        const bool serialWord = placed && a >= start && a < start + length;
        const std::uint16_t word = gImage.ProgramMemory[static_cast<std::size_t>(a)];
        if (serialWord)
            FUZZ_CHECK((word & 0xFF00) == kRetlw);
        else
            FUZZ_CHECK(word == 0x3FFF);
    }

    // What the Program command stores reads back as the same record.
    const SerialNumberRecord read = gSerial;
    file.fill(serialFileText(read));
    gSerial = {};
    FUZZ_CHECK(ApplySerialNumber(0));
    FUZZ_CHECK(gSerial.SerialNumber == read.SerialNumber);
    FUZZ_CHECK(gSerial.StartLocation == read.StartLocation);
    FUZZ_CHECK(gSerial.SerialLength == read.SerialLength);
    return 0;
}

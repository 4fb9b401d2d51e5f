#include "operations/serial_number.h"

#include <limits>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "platform/text_file.h"
#include "shell/message_box.h"
#include "shell/settings.h"

namespace tolmak {

SerialNumberRecord gSerial;

namespace {

constexpr std::uint16_t kIdDigitTop = 15;

std::string number(long long value) {
    // Decimal with a blank in front of a non-negative number and a blank behind it.
    return (value >= 0 ? " " : "") + std::to_string(value) + " ";
}

// A number that does not fit its field leaves the field as it was, as in the settings file.
void readSerialNumber(const std::string& line) {
    const long long n = leadingNumber(LineValue(line));
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
        gSerial.SerialNumber = static_cast<std::int32_t>(n);
}

void readSerialFile(const std::filesystem::path& path) {
    const auto lines = readTextLines(path);
    if (!lines) return;
    // By position: line 1 the number, line 2 the start location, line 3 the length.
    if (lines->size() > 0) readSerialNumber((*lines)[0]);
    if (lines->size() > 1) parseLeadingNumber(LineValue((*lines)[1]), gSerial.StartLocation);
    if (lines->size() > 2) parseLeadingNumber(LineValue((*lines)[2]), gSerial.SerialLength);
}

// The file is replaced whole through a new file renamed over it, so that a kill or a full disk
// leaves the last number stored intact.
bool writeSerialFile() {
    return static_cast<bool>(
        replaceFileContents(writeTarget(kSerialFileName), serialFileText(gSerial)));
}

}  // namespace

std::string serialFileText(const SerialNumberRecord& r) {
    return "SerialNumber=" + number(r.SerialNumber) + "\r\n" +
           "StartLocation=" + number(r.StartLocation) + "\r\n" +
           "Lenght=" + number(r.SerialLength) + "\r\n";
}

void IncrementId() {
    auto& id = gImage.IdWords;
    id[3] = static_cast<std::uint16_t>(id[3] + 1);
    if (id[3] > kIdDigitTop) {
        id[3] = 0;
        id[2] = static_cast<std::uint16_t>(id[2] + 1);
        if (id[2] > kIdDigitTop) {
            id[2] = 0;
            id[1] = static_cast<std::uint16_t>(id[1] + 1);
            if (id[1] > kIdDigitTop) {
                id[1] = 0;
                id[0] = static_cast<std::uint16_t>(id[0] + 1);
            }
        }
    }
}

bool ApplySerialNumber(int mode) {
    bool stored = true;
    const auto existing = findExisting(kSerialFileName);
    if (existing && mode == 0) {
        readSerialFile(*existing);
        if (gSerial.SerialLength > kSerialMaxLength) gSerial.SerialLength = kSerialMaxLength;
    } else {
        // Past the largest 32-bit number the count wraps, as a 32-bit register does.
        gSerial.SerialNumber =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(gSerial.SerialNumber) + 1u);
        stored = writeSerialFile();
        if (!stored) {
            // A bench must not hand out this number twice without knowing it.
            MessageBox(kBoxError, kModeOk, "SN.INI could not be written!",
                       "Serial number" + number(gSerial.SerialNumber), "is not stored.");
        }
    }
    const int length = gSerial.SerialLength;
    const int start = gSerial.StartLocation;
    if (length >= 1 && length <= kSerialMaxLength && start >= 1 &&
        start <= gDevice.ProgramSize - length) {
        std::uint32_t v = static_cast<std::uint32_t>(gSerial.SerialNumber);
        for (int i = 0; i < length; ++i) {
            SetProgramWord(start + i, static_cast<std::uint16_t>((v & 0xFF) | kRetlw));
            v = (v & 0xFFFFFF00u) / 256;
        }
    }
    return stored;
}

}  // namespace tolmak

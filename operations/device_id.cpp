#include "operations/device_id.h"

#include <algorithm>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/device_commands.h"
#include "operations/device_passes.h"
#include "operations/operation_frame.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

constexpr int kIdDigits = 4;

std::string deviceIdText(std::uint16_t word) {
    return FormatHex(word, kIdDigits);
}

// A programming family whose parts enter programming mode in that order: the one the lines are
// driven as while a detection tries the order.
int familyEnteringAs(EntryOrder order) {
    for (const FamilyTraits* row : familyRows()) {
        if (!row->programmable || row->twelveBitCore) continue;
        if (row->entryOrder == order) return row->family;
    }
    return gDevice.Family;
}

// While a detection tries an entry order, the current device is driven as a part of a family
// that enters in that order, without memory parity (the ID is read the same way on every part
// that has one). Its name stays, so the Vpp line and what is in a simulated socket stay too.
class DrivenAs {
  public:
    explicit DrivenAs(EntryOrder order) : saved_(gDevice) {
        gDevice.Family = static_cast<std::int16_t>(familyEnteringAs(order));
        gDevice.ParityMode = false;
    }
    ~DrivenAs() { gDevice = saved_; }
    DrivenAs(const DrivenAs&) = delete;
    DrivenAs& operator=(const DrivenAs&) = delete;

  private:
    DeviceDescriptor saved_;
};

// The device ID of every catalogue line that describes a part, with the line's descriptor.
template <typename Visit>
void forEachPartWithId(const Catalogue& catalogue, Visit visit) {
    for (const auto& line : catalogue.devices) {
        const auto described = describeDevice(line, catalogue, DeviceDescriptor{});
        if (described && described->DeviceId != 0) visit(*described);
    }
}

}  // namespace

std::uint16_t readDeviceIdWord() {
    PoweredUp power;
    loadConfigurationArea(kConfigAreaReadLoad);
    for (int k = 0; k < kDeviceIdSteps; ++k) SendCommand(kCmdIncrementAddress);
    SendCommand(kCmdReadProgramData);
    return ReadWord();
}

std::string cataloguePartWithId(const Catalogue& catalogue, std::uint16_t id) {
    std::string found;
    forEachPartWithId(catalogue, [&](const DeviceDescriptor& d) {
        if (found.empty() && d.DeviceId == deviceIdOf(id)) found = d.Name;
    });
    return found;
}

std::string cataloguePartWithId(std::uint16_t id) {
    const auto catalogue = readCatalogue();
    return catalogue ? cataloguePartWithId(*catalogue, id) : std::string();
}

OtherPartLines otherPartLines(const std::string& chosen, const std::string& answering,
                              std::uint16_t word) {
    const std::string line1 = chosen + " chosen, but the part in";
    if (answering.empty())
        return {line1, "the socket answers device ID " + deviceIdText(word) + ",",
                "which no device of DEVICE.INI has."};
    return {line1, "the socket answers as " + answering, "(device ID " + deviceIdText(word) + ")."};
}

OpResult CheckDeviceId() {
    if (gDevice.DeviceId == 0) return OpResult::Ok;
    const std::uint16_t word = readDeviceIdWord();
    if (isSensibleIdWord(word)) commandNotes().deviceIdWord = word;
    if (!isSensibleIdWord(word)) {
        reportHardwareFault();
        return OpResult::HardwareFault;
    }
    if (deviceIdOf(word) == gDevice.DeviceId) return OpResult::Ok;
    const OtherPartLines lines =
        otherPartLines(gDevice.Name, cataloguePartWithId(deviceIdOf(word)), word);
    const PromptAnswer answer = frontEnd().otherPartWarning(lines.line1, lines.line2, lines.line3);
    return answer.cancelled ? OpResult::Cancelled : OpResult::Ok;
}

std::vector<EntryOrder> detectionEntryOrders() {
    // A current device that enters with the programming voltage first is tried that way first,
    // as each of its own commands enters: supply first would start the program of such a part
    // set to its internal oscillator with MCLR off.
    if (deviceTraits(gDevice).family.entryOrder == EntryOrder::VppThenVdd)
        return {EntryOrder::VppThenVdd, EntryOrder::VddThenVpp};
    return {EntryOrder::VddThenVpp};
}

Detection detectPart(const Catalogue& catalogue) {
    Detection detection;
    // Only reads: whatever order a part does not enter by, it answers no sensible word, and the
    // next order is tried after a full power-down.
    for (const EntryOrder order : detectionEntryOrders()) {
        std::uint16_t word = 0;
        {
            DrivenAs driven(order);
            ComposeLineStates();
            word = readDeviceIdWord();
        }
        ComposeLineStates();
        if (!isSensibleIdWord(word)) continue;
        detection.answered = true;
        detection.word = word;
        detection.name = cataloguePartWithId(catalogue, deviceIdOf(word));
        break;
    }
    return detection;
}

OpResult DetectDevice() {
    KeyEventsOnAtEnd keysOnAtEnd;
    if (!HardwareAnswers()) return OpResult::HardwareFault;
    const auto catalogue = readCatalogue();
    if (!catalogue) {
        MessageBox(kBoxError, kModeOk, "", "DEVICE.INI cannot be read.", "");
        return OpResult::Refused;
    }
    const Detection found = detectPart(*catalogue);
    if (!found.answered) {
        reportHardwareFault("The part answered no device ID.");
        // A flash part set to MCLR off runs its program when its supply comes first, and then
        // answers nothing; the programming voltage first is tried only for a current device that
        // enters so.
        const auto orders = detectionEntryOrders();
        if (std::find(orders.begin(), orders.end(), EntryOrder::VppThenVdd) == orders.end()) {
            MessageBox(kBoxInfo, kModeOk, "An MCLR-off flash part answers only",
                       "when a flash device is chosen first",
                       "(F3 or --device), then detect again.");
        }
        return OpResult::HardwareFault;
    }
    if (found.name.empty()) {
        MessageBox(kBoxError, kModeOk,
                   "The part answers device ID " + deviceIdText(found.word) + ",",
                   "which no device of DEVICE.INI has.", "");
        return OpResult::Refused;
    }
    gDevice.Name = found.name;
    SelectDevice(kSelectByName);
    // A part the catalogue cannot make current has been reported by the selection.
    if (gDevice.Name != found.name) return OpResult::Refused;
    MessageBox(kBoxInfo, kModeOk, "Detected " + found.name,
               "(device ID " + deviceIdText(found.word) + ")", "");
    return OpResult::Ok;
}

}  // namespace tolmak

#include "platform/printer_port.h"

#include <array>
#include <string>

namespace tolmak {

namespace {

std::array<std::unique_ptr<PrinterPort>, kPrinterPortCount>& table() {
    static std::array<std::unique_ptr<PrinterPort>, kPrinterPortCount> ports;
    return ports;
}

bool validLpt(int lpt) {
    return lpt >= 1 && lpt <= kPrinterPortCount;
}

}  // namespace

std::uint16_t legacyPrinterPortAddress(int lpt) {
    static constexpr std::array<std::uint16_t, kPrinterPortCount> kLegacy{0x378, 0x278, 0x3BC};
    return validLpt(lpt) ? kLegacy[lpt - 1] : 0;
}

void attachPrinterPort(int lpt, std::unique_ptr<PrinterPort> port) {
    if (validLpt(lpt)) table()[lpt - 1] = std::move(port);
}

std::unique_ptr<PrinterPort> detachPrinterPort(int lpt) {
    return validLpt(lpt) ? std::move(table()[lpt - 1]) : nullptr;
}

std::array<std::string, kPrinterPortCount>& problems() {
    static std::array<std::string, kPrinterPortCount> causes;
    return causes;
}

void setPrinterPortProblem(int lpt, std::string cause) {
    if (validLpt(lpt)) problems()[lpt - 1] = std::move(cause);
}

std::string printerPortProblem(int lpt) {
    return validLpt(lpt) ? problems()[lpt - 1] : std::string();
}

PrinterPort* printerPortAt(int lpt) {
    return validLpt(lpt) ? table()[lpt - 1].get() : nullptr;
}

void releasePrinterPorts() {
    for (auto& port : table()) port.reset();
    for (auto& cause : problems()) cause.clear();
}

PrinterPort* innermostPort(PrinterPort* port) {
    while (auto* forwarding = dynamic_cast<ForwardingPrinterPort*>(port))
        port = &forwarding->inner();
    return port;
}

std::uint16_t biosDataWord(std::uint32_t address) {
    for (int lpt = 1; lpt <= kPrinterPortCount; ++lpt) {
        if (address == kBiosPrinterTableOffset + 2u * (lpt - 1)) {
            return printerPortAt(lpt) ? legacyPrinterPortAddress(lpt) : 0;
        }
    }
    return 0;
}

}  // namespace tolmak

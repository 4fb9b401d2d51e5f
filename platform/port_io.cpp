#include "platform/port_io.h"

#include "platform/clock.h"
#include "platform/interval_timer.h"
#include "platform/printer_port.h"

namespace tolmak {

namespace {

inline constexpr std::uint16_t kStatusOffset = 1;
inline constexpr std::uint16_t kControlOffset = 2;

// The served printer port whose register block holds the address, with the register's offset.
PrinterPort* printerPortFor(std::uint16_t address, std::uint16_t& offset) {
    for (int lpt = 1; lpt <= kPrinterPortCount; ++lpt) {
        PrinterPort* port = printerPortAt(lpt);
        const std::uint16_t base = legacyPrinterPortAddress(lpt);
        if (port && address >= base && address <= base + kControlOffset) {
            offset = static_cast<std::uint16_t>(address - base);
            return port;
        }
    }
    return nullptr;
}

bool isTimerPort(std::uint16_t address) {
    return address >= kTimerChannel0Port && address <= kTimerModePort;
}

}  // namespace

void outPort(std::uint16_t address, std::uint8_t value) {
    activeClock().portAccess();
    if (isTimerPort(address)) {
        timerPortWrite(address, value);
        return;
    }
    std::uint16_t offset = 0;
    if (PrinterPort* port = printerPortFor(address, offset)) {
        if (offset == 0) port->writeData(value);
        if (offset == kControlOffset) port->writeControl(value);
    }
}

void outPortFromSignal(std::uint16_t address, std::uint8_t value) {
    std::uint16_t offset = 0;
    PrinterPort* port = printerPortFor(address, offset);
    if (port && offset == 0) port->writeDataFromSignal(value);
}

std::uint8_t inPort(std::uint16_t address) {
    activeClock().portAccess();
    if (isTimerPort(address)) return timerPortRead(address);
    std::uint16_t offset = 0;
    if (PrinterPort* port = printerPortFor(address, offset)) {
        if (offset == kStatusOffset) return port->readStatus();
    }
    return 0xFF;
}

}  // namespace tolmak

#pragma once
// A PC printer port as the programmer sees it: a data register written, a status register read and
// a control register written. Each backend (Linux ppdev, direct port I/O, the simulated
// programmer) implements this one interface; the subsystems never learn which one serves them.
//
// The BIOS printer-port table holds, for LPT1 to LPT3, the legacy I/O address of the port when a
// backend serves that number (378h, 278h, 3BCh) and 0 otherwise. Port I/O at those addresses
// reaches the backend, whatever the real address of the hardware behind it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/exit_hooks.h"

namespace tolmak {

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    virtual void writeData(std::uint8_t value) = 0;
    virtual std::uint8_t readStatus() = 0;
    virtual void writeControl(std::uint8_t value) = 0;
    // The data register written from a signal handler: async-signal-safe calls only (one system
    // call or one port instruction), no allocation, no lock. A backend that cannot do that
    // writes nothing.
    virtual void writeDataFromSignal(std::uint8_t /*value*/) {}
};

// A port that hands every access on to another backend: the base of decorators that watch the
// lines (the line trace) whichever backend serves them.
class ForwardingPrinterPort : public PrinterPort {
  public:
    explicit ForwardingPrinterPort(std::unique_ptr<PrinterPort> inner) : inner_(std::move(inner)) {}
    void writeData(std::uint8_t value) override { inner_->writeData(value); }
    std::uint8_t readStatus() override { return inner_->readStatus(); }
    void writeControl(std::uint8_t value) override { inner_->writeControl(value); }
    void writeDataFromSignal(std::uint8_t value) override { inner_->writeDataFromSignal(value); }
    PrinterPort& inner() { return *inner_; }

  private:
    std::unique_ptr<PrinterPort> inner_;
};

// The backend under any decorators.
PrinterPort* innermostPort(PrinterPort* port);

inline constexpr int kPrinterPortCount = 3;
inline constexpr std::uint16_t kBiosPrinterTableOffset = 0x408;  // the word of LPT1
// Released right after the lines were idled.
inline constexpr int kExitRankPortRelease = kExitRankPortIdle + 1;

// The legacy address that the table shows for a served LPT number (1 to 3).
std::uint16_t legacyPrinterPortAddress(int lpt);

// Puts a backend behind an LPT number (1 to 3), replacing and releasing any previous one;
// nullptr leaves the number unserved.
void attachPrinterPort(int lpt, std::unique_ptr<PrinterPort> port);
// Takes the backend out of the table without releasing it (to put a decorator around it); the
// number is then unserved.
std::unique_ptr<PrinterPort> detachPrinterPort(int lpt);
// Why an LPT number has no usable backend ("/dev/parport0: Permission denied: join the lp
// group"), kept for the message that the port is bad; empty when nothing is known.
void setPrinterPortProblem(int lpt, std::string cause);
std::string printerPortProblem(int lpt);
// The backend behind an LPT number, or nullptr.
PrinterPort* printerPortAt(int lpt);
// Releases every backend; the table is then empty.
void releasePrinterPorts();

// A 16-bit word of the BIOS data area at its absolute address (0400h upwards); only the
// printer-port table holds anything, every other word reads as 0.
std::uint16_t biosDataWord(std::uint32_t address);

}  // namespace tolmak

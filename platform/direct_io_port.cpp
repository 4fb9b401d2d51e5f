#include "platform/direct_io_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TOLMAK_HAS_PORT_IO 1
#endif

namespace tolmak {

#ifdef TOLMAK_HAS_PORT_IO

namespace {

inline constexpr unsigned long kRegisterCount = 3;

class DirectIoPort : public PrinterPort {
  public:
    explicit DirectIoPort(std::uint16_t base) : base_(base) {}
    ~DirectIoPort() override { ioperm(base_, kRegisterCount, 0); }
    DirectIoPort(const DirectIoPort&) = delete;
    DirectIoPort& operator=(const DirectIoPort&) = delete;

    void writeData(std::uint8_t value) override { outb(value, base_); }
    void writeDataFromSignal(std::uint8_t value) override { outb(value, base_); }
    std::uint8_t readStatus() override { return inb(base_ + 1); }
    void writeControl(std::uint8_t value) override { outb(value, base_ + 2); }

  private:
    std::uint16_t base_;
};

}  // namespace

std::unique_ptr<PrinterPort> openDirectIoPort(std::uint16_t base, std::string& error) {
    if (base == 0 || ioperm(base, kRegisterCount, 1) != 0) {
        char where[32];
        std::snprintf(where, sizeof where, "port I/O at %Xh: ", base);
        error = where + (base == 0 ? std::string("no address") : std::string(std::strerror(errno)));
        return nullptr;
    }
    return std::make_unique<DirectIoPort>(base);
}

#else

std::unique_ptr<PrinterPort> openDirectIoPort(std::uint16_t, std::string& error) {
    error = "direct port I/O is not available on this processor";
    return nullptr;
}

#endif

}  // namespace tolmak

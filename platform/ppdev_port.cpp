#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolmak {

namespace {

class PpdevPort : public PrinterPort {
  public:
    explicit PpdevPort(int fd) : fd_(fd) {}
    ~PpdevPort() override {
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    void writeData(std::uint8_t value) override {
        unsigned char byte = value;
        ioctl(fd_, PPWDATA, &byte);
    }
    void writeDataFromSignal(std::uint8_t value) override {
        unsigned char byte = value;
        ioctl(fd_, PPWDATA, &byte);
    }
    std::uint8_t readStatus() override {
        unsigned char byte = 0xFF;
        ioctl(fd_, PPRSTATUS, &byte);
        return byte;
    }
    void writeControl(std::uint8_t value) override {
        unsigned char byte = value;
        ioctl(fd_, PPWCONTROL, &byte);
    }

  private:
    int fd_;
};

// Whether a failed claim means that another program holds the port. The driver answers ENXIO both
// when another device is registered on the port (an exclusive claim cannot share it) and when
// no port lies behind the node; PPGETMODES, which needs no claim, tells the two apart.
bool heldByAnotherProgram(int fd, int why) {
    if (why == EBUSY) return true;
    if (why != ENXIO) return false;
    unsigned int modes = 0;
    return ioctl(fd, PPGETMODES, &modes) == 0;
}

}  // namespace

std::unique_ptr<PrinterPort> openPpdevPort(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        error = path + ": " + std::strerror(why);
        // The parport nodes belong to the group lp; a user outside it is refused.
        if (why == EACCES || why == EPERM) error += ": join the lp group";
        return nullptr;
    }
    // The exclusive claim keeps the printer driver and every other program off the lines; the
    // driver takes PPEXCL only before the first PPCLAIM.
    if (ioctl(fd, PPEXCL) < 0 || ioctl(fd, PPCLAIM) < 0) {
        const int why = errno;
        error = heldByAnotherProgram(fd, why) ? path + " is in use by another program"
                                              : path + ": " + std::strerror(why);
        close(fd);
        return nullptr;
    }
    return std::make_unique<PpdevPort>(fd);
}

}  // namespace tolmak

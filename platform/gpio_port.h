#pragma once
// Programmer lines on a GPIO chip, reached through the Linux GPIO character device
// (/dev/gpiochipN) with libgpiod: each line requested once, as an output at its idle level or as
// the input the data line is read on, and released idle when the object goes. Lines are set one
// by one at their logical level; the kernel turns an active-low line round.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolmak {

struct GpioLineSpec {
    unsigned offset = 0;
    bool activeLow = false;
    // Driven low or let go (pulled up on the board), so that the part can pull the same line low
    // while it is read.
    bool openDrain = false;
};

class GpioLines {
  public:
    virtual ~GpioLines() = default;
    // Sets output i (in the order given at opening) to its logical level.
    virtual void set(std::size_t output, bool active) = 0;
    // The logical level of the input line (or of the open-drain output it is read on).
    virtual bool get() = 0;
    // Every output inactive, from a signal handler: one ioctl a line, no allocation, no lock.
    virtual void idleFromSignal() = 0;
};

// Requests the outputs, inactive, and the input (inputIsOutput: the input is read on that output,
// which must then be open-drain). Nothing, with the reason in error, when the chip cannot be
// opened or a line cannot be had, e.g. "/dev/gpiochip0 line 17 is in use by another program".
std::unique_ptr<GpioLines> openGpioLines(const std::string& chipPath,
                                         const std::vector<GpioLineSpec>& outputs,
                                         const GpioLineSpec& input, int inputIsOutput,
                                         std::string& error);

}  // namespace tolmak

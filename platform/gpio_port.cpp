#include "platform/gpio_port.h"

#include <gpiod.h>

#include <cerrno>
#include <cstring>

namespace tolmak {

namespace {

constexpr const char* kConsumer = "tolmak";

class LibgpiodLines : public GpioLines {
  public:
    explicit LibgpiodLines(gpiod_chip* chip) : chip_(chip) {}
    ~LibgpiodLines() override {
        for (std::size_t i = 0; i < outputs_.size(); ++i) set(i, false);
        for (gpiod_line* line : outputs_) gpiod_line_release(line);
        if (input_ != nullptr) gpiod_line_release(input_);
        gpiod_chip_close(chip_);
    }
    LibgpiodLines(const LibgpiodLines&) = delete;
    LibgpiodLines& operator=(const LibgpiodLines&) = delete;

    void set(std::size_t output, bool active) override {
        const int value = active ? 1 : 0;
        // Only a change reaches the kernel: most writes of the port byte move one line.
        if (levels_[output] == value) return;
        levels_[output] = value;
        gpiod_line_set_value(outputs_[output], value);
    }
    bool get() override {
        gpiod_line* line = input_ != nullptr ? input_ : outputs_[inputOutput_];
        return gpiod_line_get_value(line) == 1;
    }
    void idleFromSignal() override {
        for (gpiod_line* line : outputs_) gpiod_line_set_value(line, 0);
    }

    bool requestOutput(const std::string& path, const GpioLineSpec& spec, std::string& error) {
        gpiod_line* line = lineAt(path, spec.offset, error);
        if (line == nullptr) return false;
        int flags = spec.activeLow ? GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW : 0;
        if (spec.openDrain) flags |= GPIOD_LINE_REQUEST_FLAG_OPEN_DRAIN;
        if (gpiod_line_request_output_flags(line, kConsumer, flags, 0) < 0) {
            error = requestError(path, spec.offset, errno);
            return false;
        }
        outputs_.push_back(line);
        levels_.push_back(0);
        return true;
    }
    bool requestInput(const std::string& path, const GpioLineSpec& spec, std::string& error) {
        gpiod_line* line = lineAt(path, spec.offset, error);
        if (line == nullptr) return false;
        const int flags = spec.activeLow ? GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW : 0;
        if (gpiod_line_request_input_flags(line, kConsumer, flags) < 0) {
            error = requestError(path, spec.offset, errno);
            return false;
        }
        input_ = line;
        return true;
    }
    void readOnOutput(std::size_t output) { inputOutput_ = output; }

  private:
    gpiod_line* lineAt(const std::string& path, unsigned offset, std::string& error) {
        gpiod_line* line = gpiod_chip_get_line(chip_, offset);
        if (line == nullptr) {
            error = path + " has no line " + std::to_string(offset);
            if (errno != EINVAL) error += std::string(": ") + std::strerror(errno);
        }
        return line;
    }
    static std::string requestError(const std::string& path, unsigned offset, int why) {
        const std::string line = path + " line " + std::to_string(offset);
        if (why == EBUSY) return line + " is in use by another program";
        return line + ": " + std::strerror(why);
    }

    gpiod_chip* chip_;
    std::vector<gpiod_line*> outputs_;
    std::vector<int> levels_;
    gpiod_line* input_ = nullptr;
    std::size_t inputOutput_ = 0;
};

}  // namespace

std::unique_ptr<GpioLines> openGpioLines(const std::string& chipPath,
                                         const std::vector<GpioLineSpec>& outputs,
                                         const GpioLineSpec& input, int inputIsOutput,
                                         std::string& error) {
    gpiod_chip* chip = gpiod_chip_open(chipPath.c_str());
    if (chip == nullptr) {
        const int why = errno;
        error = chipPath + ": " + std::strerror(why);
        // The chip nodes belong to the group gpio on the boards that have them.
        if (why == EACCES || why == EPERM) error += ": join the gpio group";
        return nullptr;
    }
    // From here on the object owns the chip, and releases what was had when a line fails.
    auto lines = std::make_unique<LibgpiodLines>(chip);
    for (const GpioLineSpec& spec : outputs)
        if (!lines->requestOutput(chipPath, spec, error)) return nullptr;
    if (inputIsOutput >= 0) {
        lines->readOnOutput(static_cast<std::size_t>(inputIsOutput));
    } else if (!lines->requestInput(chipPath, input, error)) {
        return nullptr;
    }
    return lines;
}

}  // namespace tolmak

#include "shell_core/gpio_pins.h"

#include <cctype>
#include <sstream>

namespace tolmak {

namespace {

constexpr std::array<const char*, kGpioLineCount> kNames{"vdd", "vpp",   "vpp1", "pgc",
                                                         "pgd", "pgdin", "pgm"};
constexpr const char* kActiveLowSuffix = ":low";
constexpr const char* kActiveHighSuffix = ":high";
// Far above the lines of any GPIO chip; keeps the number in an int.
constexpr long kMaxOffset = 65535;

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "17", "17:low" or "17:high" as a pin; nothing for anything else.
std::optional<GpioPin> pinOf(std::string value) {
    GpioPin pin;
    if (endsWith(value, kActiveLowSuffix)) {
        pin.activeLow = true;
        value.resize(value.size() - std::string(kActiveLowSuffix).size());
    } else if (endsWith(value, kActiveHighSuffix)) {
        value.resize(value.size() - std::string(kActiveHighSuffix).size());
    }
    if (value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long offset = std::stol(value);
    if (offset > kMaxOffset) return std::nullopt;
    pin.offset = static_cast<int>(offset);
    return pin;
}

int lineIndex(const std::string& name) {
    for (int i = 0; i < kGpioLineCount; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

}  // namespace

bool GpioPinMap::dataReadOnDataOut() const {
    return (*this)[GpioLine::PgdIn].offset == (*this)[GpioLine::PgdOut].offset;
}

const char* gpioLineName(GpioLine line) {
    return kNames[static_cast<int>(line)];
}

GpioPinMap defaultGpioPinMap() {
    std::string error;
    return *parseGpioPins(kDefaultGpioPins, error);
}

std::optional<GpioPinMap> parseGpioPins(const std::string& text, std::string& error) {
    GpioPinMap map;
    std::array<bool, kGpioLineCount> named{};
    std::stringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        item = lowerCase(trimmed(item));
        if (item.empty()) continue;
        const auto eq = item.find('=');
        const std::string name = trimmed(item.substr(0, eq));
        const int index = lineIndex(name);
        if (eq == std::string::npos || index < 0) {
            error = "\"" + item + "\" names no line (vdd, vpp, vpp1, pgc, pgd, pgdin, pgm)";
            return std::nullopt;
        }
        if (named[index]) {
            error = name + " is given twice";
            return std::nullopt;
        }
        const auto pin = pinOf(trimmed(item.substr(eq + 1)));
        if (!pin) {
            error = name + "=" + item.substr(eq + 1) +
                    " is no line offset (a number, :low after it for an active-low line)";
            return std::nullopt;
        }
        named[index] = true;
        map.pins[index] = *pin;
    }
    for (const GpioLine needed : {GpioLine::Vpp, GpioLine::Pgc, GpioLine::PgdOut}) {
        if (!named[static_cast<int>(needed)]) {
            error = std::string(gpioLineName(needed)) + " is not given";
            return std::nullopt;
        }
    }
    if (!named[static_cast<int>(GpioLine::PgdIn)]) map[GpioLine::PgdIn] = map[GpioLine::PgdOut];
    for (int i = 0; i < kGpioLineCount; ++i) {
        for (int j = i + 1; j < kGpioLineCount; ++j) {
            const bool shared =
                map.pins[i].offset != kNoGpioOffset && map.pins[i].offset == map.pins[j].offset;
            const bool dataReadBack = static_cast<GpioLine>(i) == GpioLine::PgdOut &&
                                      static_cast<GpioLine>(j) == GpioLine::PgdIn;
            if (shared && !dataReadBack) {
                error = std::string(kNames[i]) + " and " + kNames[j] + " share line " +
                        std::to_string(map.pins[i].offset);
                return std::nullopt;
            }
        }
    }
    if (map.dataReadOnDataOut() &&
        map[GpioLine::PgdIn].activeLow != map[GpioLine::PgdOut].activeLow) {
        error = "pgd and pgdin share a line but not its polarity";
        return std::nullopt;
    }
    return map;
}

std::string gpioPinsText(const GpioPinMap& map) {
    std::string text;
    for (int i = 0; i < kGpioLineCount; ++i) {
        const GpioPin& pin = map.pins[i];
        if (pin.offset == kNoGpioOffset) continue;
        if (static_cast<GpioLine>(i) == GpioLine::PgdIn && map.dataReadOnDataOut()) continue;
        text += (text.empty() ? "" : ",") + std::string(kNames[i]) + "=" +
                std::to_string(pin.offset) + (pin.activeLow ? kActiveLowSuffix : "");
    }
    return text;
}

}  // namespace tolmak

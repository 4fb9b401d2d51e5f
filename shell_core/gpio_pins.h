#pragma once
// The pin map of a programmer on GPIO lines: which line offset of the GPIO chip carries each
// programmer line, and whether it is active low. Written as the settings file and --pins take
// it: "vdd=17,vpp=27,pgc=22,pgd=23,pgdin=24,pgm=25", a ":low" after an offset for an active-low
// line
// ("vpp=27:low"), "pgdin=" for a data line read back on a line of its own. Pure functions of the
// text; kept free of the rest of TOLMAK so that the tests' GPIO shim reads the same map.
#include <array>
#include <optional>
#include <string>

namespace tolmak {

enum class GpioLine { Vdd, Vpp, Vpp1, Pgc, PgdOut, PgdIn, Pgm };
inline constexpr int kGpioLineCount = 7;
inline constexpr int kNoGpioOffset = -1;

struct GpioPin {
    int offset = kNoGpioOffset;  // the line offset on the chip, or kNoGpioOffset: not wired
    bool activeLow = false;
};

struct GpioPinMap {
    std::array<GpioPin, kGpioLineCount> pins;
    GpioPin& operator[](GpioLine line) { return pins[static_cast<int>(line)]; }
    const GpioPin& operator[](GpioLine line) const { return pins[static_cast<int>(line)]; }
    // Whether the data line is read back on the line that drives it (driven open-drain then).
    bool dataReadOnDataOut() const;
};

// The name of a line in the map's text: vdd, vpp, vpp1, pgc, pgd, pgdin, pgm.
const char* gpioLineName(GpioLine line);

// The map of a Raspberry Pi wired as docs/programmer_port.md shows.
GpioPinMap defaultGpioPinMap();
inline constexpr const char* kDefaultGpioPins = "vdd=17,vpp=27,pgc=22,pgd=23,pgdin=24,pgm=25";

// The map a text gives, or nothing with the reason in error. Names are taken without regard to
// case; a line not named is not wired, except pgdin, which is pgd's own line unless named. vpp,
// pgc and pgd must be named; two lines may not share an offset (pgdin may name pgd's).
std::optional<GpioPinMap> parseGpioPins(const std::string& text, std::string& error);
// The text of a map, as parseGpioPins reads it back.
std::string gpioPinsText(const GpioPinMap& map);

}  // namespace tolmak

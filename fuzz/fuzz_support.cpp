#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <tuple>

#include "catalogue/device_catalogue.h"
#include "image/hex_reader.h"
#include "platform/keyboard_bios.h"
#include "platform/own_path.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "shell_core/startup_defaults.h"

namespace tolmak::fuzz {

MemoryFile::MemoryFile() {
    fd_ = ::memfd_create("fuzz-input", 0);
    if (fd_ < 0) fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

void MemoryFile::fill(std::string_view bytes) {
    if (::ftruncate(fd_, 0) != 0) fail("ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) fail("pwrite");
        done += static_cast<std::size_t>(n);
    }
}

std::string MemoryFile::contents() const {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0) fail("pread");
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

void resetProgram() {
    setStartupDefaults();
    resetBoxes();
    setWaitMode(WaitMode::Skip);
    resetKeyboard();
}

namespace {

auto descriptorTie(const DeviceDescriptor& d) {
    return std::tie(d.Name, d.ProgramSize, d.DataSize, d.Family, d.FuseSet, d.PinCount, d.MaxPulses,
                    d.OverProgram, d.OverProgramTimesPulses, d.CalibrationWord, d.WarnCodeProtect,
                    d.VppLineSelect, d.NewLabel, d.New1Label, d.HasOsc2, d.DataProtectMask,
                    d.HasDataProtect, d.CP1Mask, d.HasCP1, d.CP0Mask, d.HasCP0, d.BodenMask,
                    d.BodenInverted, d.PwrteMask, d.PwrteInverted, d.MpeenMask, d.MpeenInverted,
                    d.ParityMode, d.NewMask, d.NewInverted, d.New1Mask, d.New1Inverted, d.MclreMask,
                    d.MclreInverted, d.WdteMask, d.WdteInverted, d.LvpMask, d.LvpInverted,
                    d.WrtMask, d.WrtInverted, d.DebMask, d.DebInverted, d.ConfigAndMask, d.DeviceId,
                    d.FuseSet2, d.Fosc2Mask, d.BandgapMask, d.IesoMask, d.IesoInverted, d.FcmenMask,
                    d.FcmenInverted, d.CcpmxMask, d.CcpmxInverted, d.Ieso2Mask, d.Ieso2Inverted,
                    d.Fcmen2Mask, d.Fcmen2Inverted, d.Config2AndMask);
}

// Names that the placement rules treat differently: EEPROM data kept by name ("8", "R8" within
// the first characters), the one device with its own special cases, and plain ones.
constexpr std::array<const char*, 6> kNames = {"PIC16C84",  "PIC16CR83", "PIC14000",
                                               "PIC12C508", "PIC16C74",  "X"};

}  // namespace

bool sameDescriptor(const DeviceDescriptor& a, const DeviceDescriptor& b) {
    return descriptorTie(a) == descriptorTie(b);
}

DeviceDescriptor chosenDevice(Choices& choices) {
    DeviceDescriptor d;
    d.Name = kNames[choices.byte() % kNames.size()];
    d.Family = static_cast<std::int16_t>(1 + choices.byte() % kFamilyFlash683);
    d.ProgramSize = static_cast<std::int16_t>(choices.word() % (kProgramMemoryWords + 1));
    d.DataSize = static_cast<std::int16_t>(choices.word() % (kDataMemoryBytes + 1));
    // Bit 0: the calibration word; bit 1: a second configuration word (any family, so that a
    // 12-bit part with one is tried as well). Any fuse-set number will do for the second word:
    // the reader asks only whether a part has one.
    constexpr std::int16_t kSecondFuseSet = 17;
    const std::uint8_t flags = choices.byte();
    d.CalibrationWord = flags & 1;
    d.FuseSet2 = (flags & 2) != 0 ? kSecondFuseSet : 0;
    return d;
}

bool sameImageContents(const MemoryImage& a, const MemoryImage& b) {
    return a.ProgramMemory == b.ProgramMemory && a.DataMemory == b.DataMemory &&
           a.ConfigWord == b.ConfigWord && a.ConfigWord2 == b.ConfigWord2 &&
           a.IdWords == b.IdWords && a.BlankValue == b.BlankValue;
}

const Catalogue& shippedCatalogue() {
    static const Catalogue catalogue = [] {
        overrideExecutablePath(std::filesystem::path(TOLMAK_FUZZ_DATA_DIR) / "tolmak");
        auto lines = readTextLines(cataloguePath());
        if (!lines) fail("the shipped catalogue cannot be read");
        return parseCatalogue(*lines);
    }();
    return catalogue;
}

bool chooseLayoutAndDevice(Choices& choices, bool& isDataFile) {
    const Catalogue& catalogue = shippedCatalogue();
    const std::uint8_t options = choices.byte();
    gSettings.Hextype = (options & 1) ? kHextypeInhx16 : kHextypeInhx8m;
    isDataFile = (options & 2) != 0;
    const int k = choices.byte() % static_cast<int>(catalogue.devices.size());
    if (!makeDeviceCurrentFrom(catalogue, k).made) return false;
    resetBoxes();
    return true;
}

}  // namespace tolmak::fuzz

#include "operations/status_lines.h"

#include <algorithm>

#include "catalogue/config_word.h"
#include "image/hex_text.h"
#include "shell_core/settings.h"

namespace tolmak {

std::uint32_t Checksum = 0;

namespace {

constexpr int kBaseLines = 5;
constexpr int kTallest = 8;
constexpr int kLabelWidth = 7;
constexpr int kIdTypeChecksum = 1;
constexpr int kLargeProgram = 1024;
constexpr std::uint16_t kCodeProtectBit = 0x10;
constexpr std::uint16_t kCodeProtectBits = 0x30;
constexpr std::uint16_t kProtectedMask = 0x7F;
constexpr std::uint16_t kProtectedMask12 = 0x3F7F;

bool set(std::uint16_t word, std::uint16_t mask) {
    return (word & mask) == mask;
}

bool twelveBit(const DeviceDescriptor& device) {
    return isTwelveBitFamily(device.Family);
}

std::string oscillatorText(const DeviceDescriptor& device, std::uint16_t word) {
    if (deviceTraits(device).quirks.oscillator == OscillatorFuses::HsOrIntRcBit0)
        return (word & 1) != 0 ? "IntRC" : "HS";
    if (device.HasOsc2) {
        static const char* const kThreeBits[] = {"LP",    "XT",    "HS",    "Invalid",
                                                 "IntRC", "IntRC", "ExtRC", "ExtRC"};
        return kThreeBits[word & 7];
    }
    const bool calibrated = device.CalibrationWord == 1;
    switch (word & 3) {
        case 0:
            return "LP";
        case 1:
            return "XT";
        case 2:
            return calibrated ? "IntRC" : "HS";
        default:
            return calibrated ? "ExtRC" : "RC";
    }
}

std::string codeProtectText(const DeviceDescriptor& device, std::uint16_t word) {
    if (device.CP1Mask != 0) {
        const int x = (set(word, device.CP0Mask) ? 1 : 0) + (set(word, device.CP1Mask) ? 2 : 0);
        switch (x) {
            case 0:
                return "    All";
            case 1:
                return device.ProgramSize > kLargeProgram ? "Upper 3/4" : "Upper 1/2";
            case 2:
                return "Upper 1/2";
            default:
                return "    Off";
        }
    }
    return set(word, device.CP0Mask) ? "    Off" : "    On";
}

// Whether one more text fits the panel's height, below its blank first line.
bool hasRoom(const StatusPanelText& panel) {
    return static_cast<int>(panel.texts.size()) + 1 < panel.lines;
}

std::string checksumText(std::uint32_t checksum) {
    return "CkSum: " + FormatHex(static_cast<int>(checksum & 0xFFFF), 4);
}

std::string idTextOf(const DeviceDescriptor& device, const MemoryImage& image) {
    const bool narrow = twelveBit(device);
    std::string text;
    for (const std::uint16_t word : image.IdWords)
        text += narrow ? FormatHex(word & 0x0F, 1) : FormatHex(word & 0x7F, 2);
    return text;
}

// The flash parts' panel: eight lines; two functions a text, each a label and a value of three
// characters.
constexpr int kFlashLines = 8;
constexpr std::size_t kCellLabel = 3;
constexpr std::size_t kCellWidth = 8;

std::string flashOscillatorText(const DeviceDescriptor& device, std::uint16_t word) {
    if (device.Fosc2Mask == 0) return oscillatorText(device, word);
    static const char* const kValues[] = {"LP",    "XT",        "HS",    "EC",
                                          "IntRC", "IntRC CLK", "ExtRC", "ExtRC CLK"};
    const unsigned v = (word & 3u) | ((word & device.Fosc2Mask) != 0 ? 4u : 0u);
    return kValues[v];
}

std::string cell(const std::string& label, const std::string& value) {
    std::string text = label;
    text.resize(kCellLabel, ' ');
    return text + " " + value;
}

// On or Off by the function's polarity; a two-bit function shows its bits.
std::string functionValue(std::uint16_t word, std::uint16_t mask, bool inverted) {
    if (twoNeighbouringBits(mask)) return twoBitText(mask, word);
    return set(word, mask) != inverted ? "On" : "Off";
}

std::string flashCodeProtectText(const DeviceDescriptor& device, std::uint16_t word) {
    if (device.CP1Mask == 0) return set(word, device.CP0Mask) ? "Off" : "On";
    // The two-bit protection of the PIC16F627/628: CP0 on leaves the lower half, CP1 on the
    // lower quarter unprotected.
    static const char* const kRanges[] = {"All", "3/4", "1/2", "Off"};
    return kRanges[(set(word, device.CP0Mask) ? 1 : 0) + (set(word, device.CP1Mask) ? 2 : 0)];
}

std::string calibrationText(const DeviceDescriptor& device, const PartCalibration& calibration) {
    if (!calibration.read) return "Cal: not read";
    if (familyTraits(device.Family).calibration == FactoryCalibration::CalibrationWord2008)
        return "Cal2008 " + FormatHex(calibration.calibrationWord, 4);
    const std::uint16_t bandgap = device.BandgapMask != 0 ? device.BandgapMask : 0x3000;
    const std::string word = calibration.oscillatorWordHidden ? std::string("OSC hid.")
                             : calibration.oscillatorWordLost
                                 ? std::string("OSC lost")
                                 : "OSC " + FormatHex(calibration.oscillatorWord, 4);
    return word + " BG " + twoBitText(bandgap, calibration.bandgapBits);
}

StatusPanelText flashPanelText(const DeviceDescriptor& device, const MemoryImage& image,
                               std::uint32_t checksum, const PartCalibration& calibration) {
    const std::uint16_t word = image.ConfigWord;
    const std::uint16_t word2 = image.ConfigWord2;
    StatusPanelText panel;
    panel.wide = true;
    panel.lines = kFlashLines;
    panel.texts.push_back("Osc:  " + flashOscillatorText(device, word));

    std::vector<std::string> cells;
    const struct {
        const char* label;
        std::uint16_t mask;
        bool inverted;
        std::uint16_t word;
    } functions[] = {
        {"WDT", device.WdteMask, device.WdteInverted, word},
        {"PWR", device.PwrteMask, device.PwrteInverted, word},
        {"BOD", device.BodenMask, device.BodenInverted, word},
        {"MCL", device.MclreMask, device.MclreInverted, word},
        {"LVP", device.LvpMask, device.LvpInverted, word},
        {"WRT", device.WrtMask, device.WrtInverted, word},
        {"DEB", device.DebMask, device.DebInverted, word},
        {"IES", device.IesoMask, device.IesoInverted, word},
        {"FCM", device.FcmenMask, device.FcmenInverted, word},
        {"IES", device.Ieso2Mask, device.Ieso2Inverted, word2},
        {"FCM", device.Fcmen2Mask, device.Fcmen2Inverted, word2},
    };
    for (const auto& f : functions)
        if (f.mask != 0) cells.push_back(cell(f.label, functionValue(f.word, f.mask, f.inverted)));
    if (device.CcpmxMask != 0) {
        // The bit's "on" value puts CCP1 on RB3; otherwise it stays on the family's own pin.
        const char* pin = familyTraits(device.Family).ccp1DefaultPin;
        cells.push_back(cell("CCP", set(word, device.CcpmxMask) != device.CcpmxInverted ? "RB3"
                                    : pin != nullptr                                    ? pin
                                                                                        : "Alt"));
    }
    if (device.DataProtectMask != 0)
        cells.push_back(cell("DP", set(word, device.DataProtectMask) ? "Off" : "On"));
    cells.push_back(cell("CP", flashCodeProtectText(device, word)));
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        std::string text = cells[i];
        if (i + 1 < cells.size()) {
            text.resize(kCellWidth, ' ');
            text += cells[i + 1];
        }
        panel.texts.push_back(text);
    }
    if (familyTraits(device.Family).calibration != FactoryCalibration::None && hasRoom(panel))
        panel.texts.push_back(calibrationText(device, calibration));
    if (hasRoom(panel)) {
        panel.showsId = true;
        panel.texts.push_back("ID:" + idTextOf(device, image));
    }
    if (hasRoom(panel)) panel.texts.push_back(checksumText(checksum));
    return panel;
}

}  // namespace

std::uint32_t programChecksum(const DeviceDescriptor& device, const MemoryImage& image) {
    const std::uint16_t word = image.ConfigWord;
    std::uint32_t mask = blankValueForFamily(device.Family);
    std::uint32_t start = 0;
    switch (device.FuseSet) {
        case 1:
        case 7:
        case 8:
            start = word | 0x3FE0u;
            if ((word & kCodeProtectBit) == 0) mask = kProtectedMask;
            break;
        case 2:
            start = word | 0x3FC0u;
            if ((word & kCodeProtectBits) == 0) mask = kProtectedMask;
            break;
        case 3:
        case 4:
        case 5:
            start = word | 0x80u;
            if ((word & kCodeProtectBits) == 0) mask = kProtectedMask12;
            break;
        default:
            break;
    }
    std::uint32_t sum = start & mask;
    const int words = std::min<int>(device.ProgramSize, kProgramMemoryWords);
    for (int a = 0; a < words; ++a) sum += image.ProgramMemory[static_cast<std::size_t>(a)] & mask;
    return sum;
}

StatusPanelText statusPanelText(const DeviceDescriptor& device, const MemoryImage& image,
                                std::uint32_t checksum, const PartCalibration& calibration) {
    if (isFlashFamily(device.Family)) return flashPanelText(device, image, checksum, calibration);
    const std::uint16_t word = image.ConfigWord;
    StatusPanelText panel;
    int lines = kBaseLines;
    for (const std::uint16_t mask :
         {device.WdteMask, device.PwrteMask, device.BodenMask, device.DataProtectMask,
          device.MpeenMask, device.NewMask, device.New1Mask, device.MclreMask})
        if (mask != 0) ++lines;
    panel.lines = std::min(lines, kTallest);

    panel.texts.push_back("Osc:   " + oscillatorText(device, word));
    // The watchdog line stands always, its inversion flag not applied.
    panel.texts.push_back(std::string("WDT:   ") + (set(word, device.WdteMask) ? "On " : "Off"));

    const auto label = [](const std::string& name) {
        return (name + ":    ").substr(0, kLabelWidth);
    };
    const struct {
        std::uint16_t mask;
        bool inverted;
        std::string label;
    } fuses[] = {
        {device.PwrteMask, device.PwrteInverted, "PWRT:  "},
        {device.BodenMask, device.BodenInverted, "BOD:   "},
        {device.MclreMask, device.MclreInverted, "MCLRE: "},
        {device.MpeenMask, device.MpeenInverted, "MPEEN: "},
        {device.NewMask, device.NewInverted, label(device.NewLabel)},
        {device.New1Mask, device.New1Inverted, label(device.New1Label)},
        {device.DataProtectMask, device.HasDataProtect,
         deviceTraits(device).quirks.protectsCalibration ? "CPC:   " : "DP:    "},
    };
    // Fuse and protection lines are written even where they reach the frame or below it.
    for (const auto& fuse : fuses) {
        if (fuse.mask == 0) continue;
        const bool on = set(word, fuse.mask) != fuse.inverted;
        panel.texts.push_back(fuse.label + (on ? "On" : "Off"));
    }
    panel.texts.push_back("CP:" + codeProtectText(device, word));
    if (hasRoom(panel)) {
        panel.showsId = true;
        panel.texts.push_back("ID:" + std::string(twelveBit(device) ? "    " : "") +
                              idTextOf(device, image));
    }
    if (hasRoom(panel)) panel.texts.push_back(checksumText(checksum));
    return panel;
}

std::string IdText() {
    return idTextOf(gDevice, gImage);
}

void SetIdsFromChecksum(std::uint32_t k) {
    for (int i = 0; i < kIdWordCount; ++i)
        gImage.IdWords[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>((k >> (12 - 4 * i)) & 0x0F);
}

void UpdateIdWords() {
    Checksum = programChecksum(gDevice, gImage);
    if (gSettings.IDType == kIdTypeChecksum && !gImage.IdWordsLoaded) SetIdsFromChecksum(Checksum);
    // Loaded ID words hold until the image next changes.
    gImage.IdWordsLoaded = false;
    if (twelveBit(gDevice))
        for (std::uint16_t& word : gImage.IdWords) word &= 0x0F;
}

}  // namespace tolmak

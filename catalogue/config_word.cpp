#include "catalogue/config_word.h"

#include "catalogue/device_traits.h"

namespace tolmak {

namespace {

bool markedFor(const ConfigFunction& f, std::uint16_t word) {
    const bool allOnes = (word & f.mask) == f.mask;
    return f.inverted ? !allOnes : allOnes;
}

void addIfPresent(std::vector<ConfigFunction>& group, const std::string& caption,
                  std::uint16_t mask, bool inverted) {
    if (mask != 0) group.push_back({caption, mask, inverted});
}

// A function's bits become 0 when its box says "on" for an inverted function, or "off" for a
// plain one; otherwise they stay 1.
std::uint16_t applyFunctions(std::uint16_t word, const std::vector<ConfigFunction>& group,
                             const std::vector<bool>& marks, std::uint16_t blankValue) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        const bool marked = i < marks.size() && marks[i];
        if (marked == group[i].inverted)
            word = static_cast<std::uint16_t>(word & ~(group[i].mask & blankValue));
    }
    return word;
}

bool marked(const std::vector<bool>& marks, std::size_t i) {
    return i < marks.size() && marks[i];
}

}  // namespace

ConfigLayout configLayout(const DeviceDescriptor& d) {
    ConfigLayout layout;
    const PartQuirks quirks = deviceTraits(d).quirks;
    if (quirks.oscillator == OscillatorFuses::HsOrIntRcBit0) {
        layout.oscillator = OscillatorLayout::HsOrIntRcBit0;
        layout.oscillatorCaptions = {"HS", "IntRC"};
    } else if (d.HasOsc2) {
        layout.oscillator = OscillatorLayout::ThreeBit;
        layout.oscillatorCaptions = {"LP", "XT", "HS", "ExtRC", "IntRC", "CLKOUT"};
    } else if (d.CalibrationWord == 1) {
        layout.oscillator = OscillatorLayout::TwoBitCalibrated;
        layout.oscillatorCaptions = {"LP", "XT", "IntRC", "ExtRC"};
    } else {
        layout.oscillator = OscillatorLayout::TwoBit;
        layout.oscillatorCaptions = {"LP", "XT", "HS", "RC"};
    }
    auto& hw = layout.hardware;
    addIfPresent(hw, "Watchdog Timer", d.WdteMask, d.WdteInverted);
    addIfPresent(hw, "Power Up Timer", d.PwrteMask, d.PwrteInverted);
    addIfPresent(hw, "Brown-out detect", d.BodenMask, d.BodenInverted);
    addIfPresent(hw, "Memory Parity Err", d.MpeenMask, d.MpeenInverted);
    addIfPresent(hw, "MCLR pin enabled", d.MclreMask, d.MclreInverted);
    addIfPresent(hw, "Low Volt. Prog.", d.LvpMask, d.LvpInverted);
    addIfPresent(hw, "Fl.Prog.Mem. Write", d.WrtMask, d.WrtInverted);
    addIfPresent(hw, "Backgr.Debugger", d.DebMask, d.DebInverted);
    addIfPresent(hw, d.NewLabel, d.NewMask, d.NewInverted);
    addIfPresent(hw, d.New1Label, d.New1Mask, d.New1Inverted);
    auto& pr = layout.protection;
    addIfPresent(pr, "Code Protect 0", d.CP0Mask, d.HasCP0);
    addIfPresent(pr, "Code protect 1", d.CP1Mask, d.HasCP1);
    addIfPresent(pr, quirks.protectsCalibration ? "Calib Mem Prot" : "Data Protect",
                 d.DataProtectMask, d.HasDataProtect);
    return layout;
}

ConfigMarks marksFromWord(const ConfigLayout& layout, std::uint16_t word) {
    ConfigMarks m;
    m.oscillator.assign(layout.oscillatorCaptions.size(), false);
    switch (layout.oscillator) {
        case OscillatorLayout::HsOrIntRcBit0:
            m.oscillator[(word & 1) != 0 ? 1 : 0] = true;
            break;
        case OscillatorLayout::TwoBit:
        case OscillatorLayout::TwoBitCalibrated:
            m.oscillator[word & 3] = true;
            break;
        case OscillatorLayout::ThreeBit: {
            const unsigned low3 = word & 7;
            if (low3 <= 2)
                m.oscillator[low3] = true;
            else if ((word & 6) == 6)
                m.oscillator[3] = true;  // ExtRC
            else if ((word & 6) == 4)
                m.oscillator[4] = true;  // IntRC
            m.oscillator[kClkoutIndex] = (word & 5) == 5;
            break;
        }
    }
    for (const ConfigFunction& f : layout.hardware) m.hardware.push_back(markedFor(f, word));
    for (const ConfigFunction& f : layout.protection) m.protection.push_back(markedFor(f, word));
    return m;
}

std::uint16_t composeConfigWord(const ConfigLayout& layout, const ConfigMarks& marks,
                                std::uint16_t blankValue, std::uint16_t configAndMask) {
    std::uint16_t word = blankValue;
    const auto& osc = marks.oscillator;
    switch (layout.oscillator) {
        case OscillatorLayout::HsOrIntRcBit0:
            if (marked(osc, 0)) word = 0x3FFE;
            break;
        case OscillatorLayout::TwoBit:
        case OscillatorLayout::TwoBitCalibrated: {
            constexpr std::uint16_t kWords[] = {0x3FFC, 0x3FFD, 0x3FFE};
            for (std::size_t i = 0; i < 3; ++i)
                if (marked(osc, i)) word = kWords[i];
            break;
        }
        case OscillatorLayout::ThreeBit: {
            constexpr std::uint16_t kAnds[] = {0x3FF8, 0x3FF9, 0x3FFA, 0x3FFE, 0x3FFC};
            for (std::size_t i = 0; i < 5; ++i)
                if (marked(osc, i)) word = static_cast<std::uint16_t>(word & kAnds[i]);
            if (marked(osc, kClkoutIndex)) word = static_cast<std::uint16_t>(word | 1);
            break;
        }
    }
    word = applyFunctions(word, layout.hardware, marks.hardware, blankValue);
    word = applyFunctions(word, layout.protection, marks.protection, blankValue);
    return static_cast<std::uint16_t>(word & configAndMask);
}

}  // namespace tolmak

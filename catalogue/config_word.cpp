#include "catalogue/config_word.h"

#include "catalogue/device_traits.h"

namespace tolmak {

namespace {

constexpr std::uint16_t kWordBits = 0x3FFF;
constexpr std::uint16_t kLowOscillatorBits = 0x0003;

bool markedFor(const ConfigFunction& f, std::uint16_t word) {
    const bool allOnes = (word & f.mask) == f.mask;
    return f.inverted ? !allOnes : allOnes;
}

int bitCount(std::uint16_t mask) {
    int n = 0;
    for (; mask != 0; mask = static_cast<std::uint16_t>(mask & (mask - 1))) ++n;
    return n;
}

void addIfPresent(std::vector<ConfigFunction>& group, const std::string& caption,
                  std::uint16_t mask, bool inverted, int word = 1) {
    if (mask != 0) group.push_back({caption, mask, inverted, word, false});
}

// A function's bits become 0 when its box says "on" for an inverted function, or "off" for a
// plain one; otherwise they stay 1. A four-value function takes the bits it holds.
std::uint16_t applyFunctions(std::uint16_t word, const std::vector<ConfigFunction>& group,
                             const std::vector<bool>& marks, const std::vector<std::uint16_t>* bits,
                             std::uint16_t blankValue, int wordNo) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        const ConfigFunction& f = group[i];
        if (f.word != wordNo) continue;
        if (f.fourValues && bits && i < bits->size()) {
            word = static_cast<std::uint16_t>((word & ~f.mask) | ((*bits)[i] & f.mask));
            continue;
        }
        const bool marked = i < marks.size() && marks[i];
        if (marked == f.inverted) word = static_cast<std::uint16_t>(word & ~(f.mask & blankValue));
    }
    return word;
}

// The functions of one word whose marks (and bits) stayed as they were keep the held bits.
std::uint16_t keepUnchanged(std::uint16_t word, std::uint16_t held,
                            const std::vector<ConfigFunction>& group,
                            const std::vector<bool>& start, const std::vector<bool>& now,
                            const std::vector<std::uint16_t>* startBits,
                            const std::vector<std::uint16_t>* bits, int wordNo) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        const ConfigFunction& f = group[i];
        if (f.word != wordNo || i >= start.size() || i >= now.size()) continue;
        bool same = start[i] == now[i];
        if (f.fourValues && startBits && bits && i < startBits->size() && i < bits->size())
            same = (*startBits)[i] == (*bits)[i];
        if (same) word = static_cast<std::uint16_t>((word & ~f.mask) | (held & f.mask));
    }
    return word;
}

// The oscillator bits a layout uses.
std::uint16_t oscillatorBits(const ConfigLayout& layout) {
    switch (layout.oscillator) {
        case OscillatorLayout::HsOrIntRcBit0:
            return 0x0001;
        case OscillatorLayout::TwoBit:
        case OscillatorLayout::TwoBitCalibrated:
            return kLowOscillatorBits;
        case OscillatorLayout::ThreeBit:
            return 0x0007;
        case OscillatorLayout::Flash:
            return static_cast<std::uint16_t>(kLowOscillatorBits | layout.oscillatorHighBit);
    }
    return 0;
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
    } else if (d.Fosc2Mask != 0) {
        layout.oscillator = OscillatorLayout::Flash;
        layout.oscillatorHighBit = d.Fosc2Mask;
        layout.oscillatorCaptions = {"LP", "XT", "HS", "EC", "ExtRC", "IntRC", "CLKOUT"};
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
    addIfPresent(hw, "CCP1 on RB3", d.CcpmxMask, d.CcpmxInverted);
    addIfPresent(hw, "Int/Ext Switch", d.IesoMask, d.IesoInverted);
    addIfPresent(hw, "Fail-Safe Clock", d.FcmenMask, d.FcmenInverted);
    addIfPresent(hw, "Int/Ext Switch", d.Ieso2Mask, d.Ieso2Inverted, 2);
    addIfPresent(hw, "Fail-Safe Clock", d.Fcmen2Mask, d.Fcmen2Inverted, 2);
    // Two-bit functions get captions short enough for their values beside them.
    for (ConfigFunction& f : hw) {
        f.fourValues = twoNeighbouringBits(f.mask);
        if (f.fourValues && f.mask == d.WrtMask) f.caption = "Flash Write";
        if (f.fourValues && f.mask == d.BodenMask) f.caption = "Brown-out det.";
    }
    layout.keptBits = d.BandgapMask;
    layout.secondWord = d.Config2AndMask != 0;
    auto& pr = layout.protection;
    // A flash part with one code-protection function names it without a number, as its data
    // sheet does; the older parts keep "Code Protect 0" whether or not a second one exists.
    const bool onlyProtection = isFlashFamily(d.Family) && !d.HasCP1;
    addIfPresent(pr, onlyProtection ? "Code Protect" : "Code Protect 0", d.CP0Mask, d.HasCP0);
    addIfPresent(pr, "Code protect 1", d.CP1Mask, d.HasCP1);
    addIfPresent(pr, quirks.protectsCalibration ? "Calib Mem Prot" : "Data Protect",
                 d.DataProtectMask, d.HasDataProtect);
    return layout;
}

ConfigMarks marksFromWord(const ConfigLayout& layout, std::uint16_t word, std::uint16_t word2) {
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
        case OscillatorLayout::Flash: {
            const bool high = (word & layout.oscillatorHighBit) != 0;
            const unsigned low = word & kLowOscillatorBits;
            if (!high)
                m.oscillator[low] = true;  // LP, XT, HS, EC
            else
                m.oscillator[(low & 2) != 0 ? kFlashFirstRcIndex : kFlashFirstRcIndex + 1] = true;
            m.oscillator[kFlashClkoutIndex] = high && (low & 1) != 0;
            break;
        }
    }
    for (const ConfigFunction& f : layout.hardware) {
        const std::uint16_t w = f.word == 2 ? word2 : word;
        m.hardware.push_back(markedFor(f, w));
        m.hardwareBits.push_back(static_cast<std::uint16_t>(w & f.mask));
    }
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
        case OscillatorLayout::Flash: {
            const std::uint16_t high = layout.oscillatorHighBit;
            // LP, XT, HS, EC, ExtRC, IntRC; the clock output only with an RC choice.
            const std::uint16_t values[] = {0, 1, 2, 3, static_cast<std::uint16_t>(high | 2), high};
            for (std::size_t i = 0; i < 6; ++i) {
                if (!marked(osc, i)) continue;
                word = static_cast<std::uint16_t>((word & ~oscillatorBits(layout)) | values[i]);
                if (i >= kFlashFirstRcIndex && marked(osc, kFlashClkoutIndex))
                    word = static_cast<std::uint16_t>(word | 1);
            }
            break;
        }
    }
    word =
        applyFunctions(word, layout.hardware, marks.hardware, &marks.hardwareBits, blankValue, 1);
    word = applyFunctions(word, layout.protection, marks.protection, nullptr, blankValue, 1);
    return static_cast<std::uint16_t>(word & configAndMask);
}

ConfigWords composeConfigWords(const ConfigLayout& layout, const ConfigMarks& start,
                               const ConfigMarks& marks, ConfigWords held, std::uint16_t blankValue,
                               std::uint16_t configAndMask, std::uint16_t config2AndMask) {
    std::uint16_t word = composeConfigWord(layout, marks, blankValue, 0xFFFF);
    if (start.oscillator == marks.oscillator) {
        const std::uint16_t bits = oscillatorBits(layout);
        word = static_cast<std::uint16_t>((word & ~bits) | (held.word & bits));
    }
    word = keepUnchanged(word, held.word, layout.hardware, start.hardware, marks.hardware,
                         &start.hardwareBits, &marks.hardwareBits, 1);
    word = keepUnchanged(word, held.word, layout.protection, start.protection, marks.protection,
                         nullptr, nullptr, 1);
    word = static_cast<std::uint16_t>((word & ~layout.keptBits) | (held.word & layout.keptBits));
    ConfigWords out;
    out.word = static_cast<std::uint16_t>(word & configAndMask);
    out.word2 = held.word2;
    if (layout.secondWord) {
        std::uint16_t word2 = applyFunctions(kWordBits, layout.hardware, marks.hardware,
                                             &marks.hardwareBits, kWordBits, 2);
        word2 = keepUnchanged(word2, held.word2, layout.hardware, start.hardware, marks.hardware,
                              &start.hardwareBits, &marks.hardwareBits, 2);
        out.word2 = static_cast<std::uint16_t>(word2 & config2AndMask);
    }
    return out;
}

// Two bits side by side: the function has four values rather than on and off.
bool twoNeighbouringBits(std::uint16_t mask) {
    if (bitCount(mask) != 2) return false;
    const auto low = static_cast<std::uint16_t>(mask & -mask);
    return (mask & (low << 1)) != 0;
}

std::string twoBitText(std::uint16_t mask, std::uint16_t word) {
    const auto low = static_cast<std::uint16_t>(mask & -mask);
    const auto high = static_cast<std::uint16_t>(mask & ~low);
    return std::string((word & high) != 0 ? "1" : "0") + ((word & low) != 0 ? "1" : "0");
}

std::string functionCaption(const ConfigFunction& f, std::uint16_t bits) {
    if (!f.fourValues) return f.caption;
    return f.caption + " " + twoBitText(f.mask, bits);
}

std::uint16_t nextFunctionBits(const ConfigFunction& f, std::uint16_t bits) {
    const auto low = static_cast<std::uint16_t>(f.mask & -f.mask);
    // Counting down through the field's values, from all ones to all zeros and round again.
    const unsigned value = (bits & f.mask) / low;
    const unsigned next = value == 0 ? f.mask / low : value - 1;
    return static_cast<std::uint16_t>(next * low);
}

bool functionMarked(const ConfigFunction& f, std::uint16_t bits) {
    return markedFor(f, bits);
}

}  // namespace tolmak

#pragma once
// An enhanced mid-range part (PIC12F1822/1840, PIC16F182x/1847, PIC16F193x): 6-bit commands and
// 14-bit data words as on the older flash parts, but a configuration area at 8000h (user IDs
// 8000h-8003h, device ID 8006h, CONFIG1 8007h, CONFIG2 8008h, read-only calibration words
// 8009h/800Ah), the counter leaving it only by Reset Address, a row of write latches per part,
// internally and externally timed writes, bulk erases whose reach depends on the counter, a row
// erase, the data EEPROM behind its own load and read commands, and three ways in: programming
// voltage first, supply first, or the 32-bit key sequence clocked in with MCLR low while the LVP
// bit is set. The values, and which of them are confirmed, are in docs/enhanced_parts_facts.md.
//
// The board drives MCLR to the programming voltage or to 0 V only, so a low-voltage entry here is
// the key with MCLR low followed by MCLR rising; the part then counts the session as a
// low-voltage one (its LVP bit cannot be cleared from it).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/writable_pic.h"

namespace tolmak::sim {

inline constexpr std::uint32_t kEnhancedConfigArea = 0x8000;
inline constexpr std::uint32_t kEnhancedDeviceId = 0x8006;
inline constexpr std::uint32_t kEnhancedConfig1 = 0x8007;
inline constexpr std::uint32_t kEnhancedConfig2 = 0x8008;
inline constexpr std::uint32_t kEnhancedCalibration = 0x8009;  // and 800Ah
inline constexpr std::uint32_t kLowVoltageKey = 0x4D434850;    // "MCHP"

// A self-timed or externally timed length, from the least to the longest time.
struct EnhancedTimes {
    CycleTime programRow{1'250'000, 2'500'000};  // program row, user IDs (TPINT)
    CycleTime configWord{2'500'000, 5'000'000};  // a configuration word (TPINT)
    CycleTime dataByte{2'500'000, 5'000'000};    // an EEPROM byte (TPINT)
    CycleTime bulkErase{2'500'000, 5'000'000};   // TERAB
    CycleTime rowErase{1'250'000, 2'500'000};    // TERAR
    std::uint64_t externalMinNs = 1'000'000;     // TPEXT, least
    std::uint64_t externalMaxNs = 2'100'000;     // TPEXT, longest
    std::uint64_t dischargeNs = 300'000;         // TDIS after End Externally Timed
};

struct EnhancedFamily {
    const char* name = "";
    std::uint16_t config2Mask = 0x3703;  // CONFIG2's implemented bits; the others read 1
    EnhancedTimes times;
};

struct EnhancedPartSpec {
    std::string name;
    const EnhancedFamily* family = nullptr;
    std::uint32_t programWords = 2048;
    std::uint32_t dataBytes = 256;
    std::uint32_t latches = 32;        // program words one begin writes
    std::uint32_t rowEraseWords = 32;  // program words one row erase clears
    std::uint16_t deviceId = 0x3FFF;   // at 8006h, revision bits 4:0 zero
    std::uint16_t calibration[2] = {0x3FFF, 0x3FFF};
};

class EnhancedPic : public WritablePic {
  public:
    explicit EnhancedPic(const EnhancedPartSpec& spec);

    const EnhancedPartSpec& spec() const { return spec_; }
    std::uint16_t configWord() const override { return config_; }
    std::uint16_t config2Word() const;
    void setConfig2Word(std::uint16_t word) { config2_ = word & 0x3FFF; }
    std::uint16_t calibrationWord(int k) const { return spec_.calibration[k & 1]; }
    bool lowVoltageSession() const { return lowVoltageSession_; }
    bool setInternalOscillatorNoMclr() override;
    // Whether the stored configuration makes the part run its program as soon as it is supplied.
    bool runsOnSupply() const;

  protected:
    void enterProgramming(std::uint64_t ns) override;
    void leaveProgramming(std::uint64_t ns) override;
    bool isLoadCommand(int command) const override;
    bool isReadCommand(int command) const override;
    void execute(std::uint64_t ns, int command) override;
    void load(std::uint64_t ns, int command, std::uint16_t word) override;
    std::uint16_t readValue(std::uint64_t ns, int command) override;
    void commandFrameBegins(std::uint64_t ns) override;
    bool entersVppFirst() const override { return true; }
    bool runningBeforeVpp(std::uint64_t ns, std::uint64_t vddOnNs) const override;
    void idleClockFell(std::uint64_t ns, bool data) override;
    void idleReset() override;

  private:
    enum class Op { WriteRow, WriteIds, WriteConfig, WriteData, BulkProgram, BulkData, RowErase };
    struct Cycle {
        bool active = false;
        bool external = false;
        Op op = Op::WriteRow;
        std::uint64_t startNs = 0, doneNs = 0;
        std::uint32_t address = 0;
        std::vector<std::uint16_t> words;
        std::uint8_t byte = 0xFF;
    };

    const EnhancedTimes& times() const { return spec_.family->times; }
    bool lvpBit() const { return (config2_ & 0x2000) != 0; }
    // A command other than End Externally Timed while an externally timed write waits: lost.
    void interruptExternal(std::uint64_t ns);
    void settle(std::uint64_t ns);
    void start(std::uint64_t ns, Cycle cycle, const CycleTime& time, bool external);
    void begin(std::uint64_t ns, bool external);
    void endExternal(std::uint64_t ns);
    void bulkErase(std::uint64_t ns, bool program);
    void rowErase(std::uint64_t ns);
    void complete(std::uint64_t ns, const Cycle& cycle);
    void writeConfig(std::uint64_t ns, std::uint32_t address, std::uint16_t word);
    std::uint16_t readProgramSpace() const;

    EnhancedPartSpec spec_;
    std::uint16_t config2_ = 0x3FFF;
    std::vector<std::uint16_t> latches_;
    std::uint8_t dataLatch_ = 0xFF;
    bool lastLoadData_ = false;
    Cycle cycle_;
    // The key sequence as it is clocked in, LSb first.
    std::uint32_t key_ = 0;
    int keyClocks_ = 0;
    bool keyNoted_ = false;
    bool lowVoltageSession_ = false;
};

// The two families, as their programming documents group the parts.
extern const EnhancedFamily kEnhancedFamily182x;  // PIC12F1822/1840, PIC16F1823-1829, PIC16F1847
extern const EnhancedFamily kEnhancedFamily193x;  // PIC16F1933-1939

// The parts, as they leave the factory.
const std::vector<EnhancedPartSpec>& enhancedParts();

}  // namespace tolmak::sim

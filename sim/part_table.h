#pragma once
// The parts the simulated programmer knows, each as it leaves the factory (blank, with its
// factory calibration where it has one), and parts of a family built from a description when the
// name is not known.
#include <memory>
#include <string>
#include <vector>

#include "sim/simulated_pic.h"

namespace tolmak::sim {

enum class PartKind { Eeprom14, Eprom14, Eprom12, Flash14 };

struct GenericPart {
    PartKind kind = PartKind::Eeprom14;
    std::uint32_t programWords = 1024;
    std::uint32_t dataBytes = 0;
    int vppLine = 1;
    bool calibrationWord = false;
    bool parity = false;
    // A flash part: the letter of its family (A to G, as the programming documents group the
    // parts) and the device ID it answers at 2006h. It carries its family's factory calibration.
    char flashFamily = 'A';
    std::uint16_t deviceId = 0x3FFF;
};

// A fresh part of that name, or nullptr when the name is not known.
std::unique_ptr<SimulatedPic> makeKnownPart(const std::string& name);
std::vector<std::string> knownPartNames();
// A fresh part of a family with the described geometry.
std::unique_ptr<SimulatedPic> makeGenericPart(const std::string& name, GenericPart part);

struct FlashFamily;
// Adds a flash family record for as long as the object lives: generic parts of its letter are
// made of it. The letter must be one without a record.
class FlashFamilyScope {
  public:
    explicit FlashFamilyScope(const FlashFamily& family);
    ~FlashFamilyScope();
    FlashFamilyScope(const FlashFamilyScope&) = delete;
    FlashFamilyScope& operator=(const FlashFamilyScope&) = delete;

  private:
    char letter_;
};

// The factory oscillator calibration of the parts that keep one in their last word.
inline constexpr std::uint16_t kFactoryCalibration12 = 0x0C5A;  // MOVLW 5Ah
inline constexpr std::uint16_t kFactoryCalibration14 = 0x3470;  // RETLW 70h
// The flash parts' factory calibration: the PIC12F629/675 and PIC16F630/676 carry the RETLW above
// at their last word and these bandgap bits (BG1 set, BG0 clear) in their configuration word; the
// PIC12F683 and PIC16F684-690 group a calibration word at 2008h.
inline constexpr std::uint16_t kFactoryBandgap = 0x2000;
inline constexpr std::uint16_t kFactoryCalibrationWord = 0x2B5C;
// The PIC14000 calibration area and its factory configuration word (bits 1 and 6 programmed).
inline constexpr std::uint32_t kPic14000CalibrationFrom = 0x0FC0;
inline constexpr std::uint16_t kPic14000FactoryConfig = 0x3FBD;
std::uint16_t pic14000CalibrationWord(std::uint32_t address);

}  // namespace tolmak::sim

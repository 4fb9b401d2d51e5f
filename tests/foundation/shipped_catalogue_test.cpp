#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "catalogue/device_catalogue.h"
#include "image/memory_image.h"
#include "operations/operation_frame.h"
#include "program_folder.h"
#include "shell_core/message_box.h"
#include "sim/eeprom_pic.h"
#include "sim/eprom_pic.h"
#include "sim/flash_pic.h"
#include "sim/part_table.h"

namespace tolmak::testing {
namespace {

class ShippedCatalogue : public ProgramFolder {
  protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        std::ifstream in(TOLMAK_SHIPPED_CATALOGUE, std::ios::binary);
        raw_.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(path("DEVICE.INI"), std::ios::binary) << raw_;
    }
    std::string raw_;
};

TEST_F(ShippedCatalogue, IsADosFileWithoutTabsOrEmptyLines) {
    ASSERT_FALSE(raw_.empty());
    EXPECT_EQ(raw_.find('\t'), std::string::npos);
    EXPECT_EQ(raw_.find("\r\n\r\n"), std::string::npos);
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        if (raw_[i] == '\n') {
            ASSERT_TRUE(i > 0 && raw_[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }
}

TEST_F(ShippedCatalogue, EveryDeviceCanBeMadeCurrent) {
    const auto catalogue = readCatalogue();
    ASSERT_TRUE(catalogue);
    EXPECT_GE(catalogue->devices.size(), 70u);
    EXPECT_LE(catalogue->devices.size(), static_cast<std::size_t>(kMaxDeviceLines));
    std::set<std::string> names;
    for (std::size_t k = 0; k < catalogue->devices.size(); ++k) {
        ASSERT_TRUE(MakeDeviceCurrent(static_cast<int>(k))) << "device line " << k;
        EXPECT_TRUE(names.insert(gDevice.Name).second) << gDevice.Name << " twice";
        EXPECT_GE(gDevice.Family, 1);
        EXPECT_LE(gDevice.Family, kFamilyFlash683);
        EXPECT_GT(gDevice.ProgramSize, 0);
        EXPECT_TRUE(gDevice.PinCount == 8 || gDevice.PinCount == 14 || gDevice.PinCount == 18 ||
                    gDevice.PinCount == 20 || gDevice.PinCount == 28 || gDevice.PinCount == 40 ||
                    gDevice.PinCount > 40)  // larger packages go in through an adaptor
            << gDevice.Name << " has " << gDevice.PinCount << " pins";
        if (gDevice.Family == kFamilyEprom14 || gDevice.Family == kFamilyEprom12) {
            EXPECT_GT(gDevice.MaxPulses, 0) << gDevice.Name;
        }
        if (gDevice.Family == kFamilyEeprom14) {
            EXPECT_GT(gDevice.OverProgram, 0) << gDevice.Name;
        }
    }
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(ShippedCatalogue, KnownDevicesHaveTheirFamiliesAndLayouts) {
    const struct {
        const char* name;
        int family;
        int programSize;
        int dataSize;
    } devices[] = {
        {"PIC16C84", 1, 1024, 64}, {"PIC16F84A", 1, 1024, 64}, {"PIC16F877", 1, 8192, 256},
        {"PIC16C74", 2, 4096, 0},  {"PIC12C508", 4, 512, 0},   {"PIC12C509A", 4, 1024, 0},
        {"PIC16C505", 4, 1024, 0}, {"PIC16C54", 3, 512, 0},    {"PIC14000", 2, 4096, 0},
    };
    for (const auto& d : devices) {
        gDevice.Name = d.name;
        SelectDevice(kSelectByName);
        ASSERT_EQ(gDevice.Name, d.name);
        EXPECT_EQ(gDevice.Family, d.family) << d.name;
        EXPECT_EQ(gDevice.ProgramSize, d.programSize) << d.name;
        EXPECT_EQ(gDevice.DataSize, d.dataSize) << d.name;
    }
    gDevice.Name = "PIC16F84";
    SelectDevice(kSelectByName);
    EXPECT_EQ(gDevice.CP0Mask, 0x3FF0);  // code protection over bits 13:4
    EXPECT_TRUE(gDevice.PwrteInverted);
    EXPECT_EQ(gDevice.WdteMask, 0x0004);
    gDevice.Name = "PIC12C508";
    SelectDevice(kSelectByName);
    EXPECT_EQ(gImage.BlankValue, 0x0FFF);
    EXPECT_EQ(gDevice.CalibrationWord, 1);
    gDevice.Name = "PIC14000";
    SelectDevice(kSelectByName);
    EXPECT_GE(gDevice.VppLineSelect, 2);
    gDevice.Name = "PIC16C642";
    SelectDevice(kSelectByName);
    EXPECT_TRUE(gDevice.ParityMode);
}

// The catalogue's lines and the simulator's parts are written from the data sheets separately:
// every catalogue part the simulator knows must be of the family whose row models it that way
// (for a flash part, the simulator's record of the same letter), of its size and of its device ID.
TEST_F(ShippedCatalogue, EveryPartTheSimulatorKnowsHasTheFamilyThatModelsIt) {
    int checked = 0;
    for (const std::string& name : sim::knownPartNames()) {
        gDevice.Name = name;
        SelectDevice(kSelectByName);
        if (gDevice.Name != name) continue;
        const auto part = sim::makeKnownPart(name);
        ASSERT_NE(part, nullptr) << name;
        const FamilyTraits& row = familyTraits(gDevice.Family);
        std::uint16_t deviceId = 0;
        switch (row.simulated) {
            case SimulatedKind::Flash14: {
                const auto* flash = dynamic_cast<const sim::FlashPic*>(part.get());
                ASSERT_NE(flash, nullptr) << name << " is no flash part";
                EXPECT_EQ(flash->family().letter, row.simulatedFlashFamily)
                    << name << " has family " << gDevice.Family;
                deviceId = flash->spec().deviceId;
                break;
            }
            case SimulatedKind::Eeprom14: {
                const auto* eeprom = dynamic_cast<const sim::EepromPic*>(part.get());
                ASSERT_NE(eeprom, nullptr) << name << " has family " << gDevice.Family;
                deviceId = eeprom->spec().deviceId;
                break;
            }
            case SimulatedKind::Eprom14:
            case SimulatedKind::Eprom12: {
                const auto* eprom = dynamic_cast<const sim::EpromPic*>(part.get());
                ASSERT_NE(eprom, nullptr) << name << " has family " << gDevice.Family;
                EXPECT_EQ(eprom->spec().core12, row.simulated == SimulatedKind::Eprom12) << name;
                break;
            }
            case SimulatedKind::None:
                ADD_FAILURE() << name << ": the simulator knows a part of family "
                              << gDevice.Family;
                break;
        }
        EXPECT_EQ(part->programWords(), static_cast<std::uint32_t>(gDevice.ProgramSize)) << name;
        EXPECT_EQ(part->dataBytes(), static_cast<std::uint32_t>(gDevice.DataSize)) << name;
        // The device bits of the ID (the revision bits 4:0 aside).
        if (gDevice.DeviceId != 0) {
            EXPECT_EQ(deviceId & 0x3FE0, gDevice.DeviceId) << name;
        }
        ++checked;
    }
    EXPECT_GE(checked, 60) << "parts in both";
}

}  // namespace
}  // namespace tolmak::testing

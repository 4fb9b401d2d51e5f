// A programming family that none of the program's own tables names: its family row, a fuse set
// and a device line in the catalogue file, and its record in the simulator are all it takes for
// its part to be detected, programmed, verified, read, erased and offered to the menu.
#include <gtest/gtest.h>

#include <fstream>

#include "catalogue/device_traits.h"
#include "command_bench.h"
#include "operations/device_id.h"
#include "shell_core/simulated_port.h"
#include "sim/flash_pic.h"
#include "sim/part_table.h"

namespace tolmak::testing {
namespace {

using Id = DeviceCommandId;

// The first family number without a row, and a letter no simulated record has.
const int kAddedFamily = familyRows().back()->family + 1;
constexpr char kAddedLetter = 'Z';

// A flash family like the PIC12F683's, but with a write buffer of two words on both sides:
// a part written with another buffer size reads back wrong words.
FamilyTraits addedRow() {
    FamilyTraits row = familyTraits(kFamilyFlash683);
    row.family = kAddedFamily;
    row.writeBufferWords = 2;
    row.simulatedFlashFamily = kAddedLetter;
    return row;
}

sim::FlashFamily addedRecord() {
    sim::FlashFamily record = sim::kFlashFamilyG;
    record.letter = kAddedLetter;
    record.latches = 2;
    return record;
}

class AddedFamily : public CommandBench {
  protected:
    void SetUp() override {
        CommandBench::SetUp();
        std::ofstream catalogue(folder_ / "DEVICE.INI", std::ios::app | std::ios::binary);
        catalogue << "FUSES 97  0      0      FCMEN  IESO   BODEN  BODEN  CPD    CP0    MCLRE  "
                     "/PWRTE WDTE   FOSC2\r\n"
                  << "PIC16F9990  2048  256  " << kAddedFamily
                  << "   97    8      0    0   0    0   1 -        -         1AA0\r\n";
    }

    // Makes the added part current and puts a fresh one of the simulator's new record into the
    // socket, as the simulated programmer builds a part it has no table row for.
    sim::FlashPic& insertAddedPart() {
        gDevice.Name = "PIC16F9990";
        SelectDevice(kSelectByName);
        EXPECT_EQ(gDevice.Name, "PIC16F9990");
        EXPECT_EQ(gDevice.Family, kAddedFamily);
        ClearBuffer();
        auto part = genericSimulatedPart(gDevice);
        auto* flash = dynamic_cast<sim::FlashPic*>(part.get());
        EXPECT_NE(flash, nullptr);
        bench_->board().insert(std::move(part));
        bench_->initPort();
        resetBoxes();
        setWaitMode(WaitMode::Skip);
        return *flash;
    }

    FamilyRowScope row_{addedRow()};
    sim::FlashFamilyScope record_{addedRecord()};
};

TEST_F(AddedFamily, ItsPartIsDetectedProgrammedVerifiedReadAndErased) {
    sim::FlashPic& part = insertAddedPart();
    ASSERT_EQ(part.family().letter, kAddedLetter);
    EXPECT_TRUE(isFlashFamily(gDevice.Family));
    EXPECT_TRUE(canErase(gDevice));

    // Detection finds it by its device ID among the catalogue's parts.
    gDevice.Name = "PIC16F84";
    SelectDevice(kSelectByName);
    ASSERT_EQ(DetectDevice(), OpResult::Ok) << lastMessage().line1 << lastMessage().line2;
    EXPECT_EQ(gDevice.Name, "PIC16F9990");

    // Words in both halves of several two-word blocks, an odd count so the last block is half
    // filled, and a data byte.
    ClearBuffer();
    for (int a = 0; a < 7; ++a) SetProgramWord(a, static_cast<std::uint16_t>(0x2800 + a * 3));
    SetProgramWord(0x400, 0x0123);
    SetDataByte(5, 0x5A);
    gImage.DataPresent = true;
    gImage.ConfigWord = 0x3FD4 & gDevice.ConfigAndMask;
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line3;
    for (int a = 0; a < 7; ++a) EXPECT_EQ(part.programWord(a), 0x2800 + a * 3) << a;
    EXPECT_EQ(part.programWord(0x400), 0x0123);
    EXPECT_EQ(part.dataByte(5), 0x5A);
    EXPECT_EQ(part.configWord(), gImage.ConfigWord);
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);

    const MemoryImage written = gImage;
    ClearBuffer();
    ASSERT_EQ(run(Id::Read), OpResult::Ok);
    for (int a = 0; a < gDevice.ProgramSize; ++a)
        ASSERT_EQ(GetProgramWord(a), written.ProgramMemory[a]) << a;

    ASSERT_EQ(run(Id::Erase), OpResult::Ok) << lastMessage().line2;
    EXPECT_EQ(part.programWord(0), 0x3FFF);
    EXPECT_EQ(part.dataByte(5), 0xFF);
    // The factory calibration word of the family survives the erase.
    EXPECT_EQ(part.calibrationWord(), sim::kFactoryCalibrationWord);
    EXPECT_TRUE(linesIdle());
    EXPECT_TRUE(rules().empty()) << rules().front();
}

TEST_F(AddedFamily, ANumberWithARowOrALetterWithARecordIsNotTakenTwice) {
    EXPECT_THROW(FamilyRowScope{addedRow()}, std::invalid_argument);
    EXPECT_THROW(sim::FlashFamilyScope{sim::kFlashFamilyA}, std::invalid_argument);
}

}  // namespace
}  // namespace tolmak::testing

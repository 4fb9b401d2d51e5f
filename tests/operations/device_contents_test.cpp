// What the part in the socket holds after the device commands, and what the commands make of a
// part that holds something: ID words, programming over old contents, the smallest contents a
// blank check must find, the calibration word and high bits in Verify.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_bench.h"
#include "operations/id_words.h"
#include "sim/eeprom_pic.h"
#include "sim/eprom_pic.h"
#include "sim/part_table.h"
#include "tests/case_name.h"

namespace tolmak::testing {
namespace {

using Id = DeviceCommandId;

class DeviceContents : public CommandBench {};

std::uint16_t partIdWord(sim::SimulatedPic& part, int k) {
    if (auto* eeprom = dynamic_cast<sim::EepromPic*>(&part)) return eeprom->idWord(k);
    return dynamic_cast<sim::EpromPic&>(part).idWord(k);
}

struct PartCase {
    const char* device;
    const char* hex;
};

class IdWords : public DeviceContents, public ::testing::WithParamInterface<PartCase> {};

// Each ID word goes to its own location of the configuration area (12-bit: after program
// memory), not over program memory, and a Read brings them back.
TEST_P(IdWords, AreProgrammedToTheirOwnLocationsAndReadBack) {
    sim::SimulatedPic& part = select(GetParam().device);
    loadHex(GetParam().hex);
    gSettings.ProgramID = 1;
    gSettings.IDType = kIdTypeIndividual;
    // Four different words, each with bits the others lack (12-bit parts keep a nibble).
    const std::uint16_t ids[] = {0x0001, 0x0002, 0x0004, 0x0008};
    for (int k = 0; k < kIdWordCount; ++k) SetIdWord(k, ids[k]);

    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line3;
    const MemoryImage written = gImage;
    for (int k = 0; k < kIdWordCount; ++k) {
        ASSERT_EQ(written.IdWords[k], ids[k]) << "ID " << k << " as the image left it";
        EXPECT_EQ(partIdWord(part, k), ids[k]) << "ID " << k;
    }
    for (int a = 0; a < gDevice.ProgramSize; ++a) {
        ASSERT_EQ(part.programWord(a), written.ProgramMemory[a]) << "program word " << a;
    }

    ClearBuffer();
    for (int k = 0; k < kIdWordCount; ++k) SetIdWord(k, 0);
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    for (int k = 0; k < kIdWordCount; ++k) EXPECT_EQ(GetIdWord(k), ids[k]) << "ID " << k << " read";
    EXPECT_TRUE(rules().empty()) << rules().front();
}

INSTANTIATE_TEST_SUITE_P(Families, IdWords,
                         ::testing::Values(PartCase{"PIC16F84A", "eeprom84_8.hex"},
                                           PartCase{"PIC16C74", "eprom74_8.hex"},
                                           PartCase{"PIC12C508", "otp508_8.hex"}),
                         [](const auto& info) {
                             return testing::caseName(info.param.device, info.index);
                         });

TEST_F(DeviceContents, TwelveBitReadTakesTheIdWordsAfterProgramMemory) {
    auto& part = select<sim::EpromPic>("PIC12C508");
    const std::uint16_t ids[] = {0x0005, 0x000A, 0x0003, 0x000C};
    for (int k = 0; k < kIdWordCount; ++k) part.setIdWord(k, ids[k]);
    part.setProgramWord(0x1FE, 0x0A5A);
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    for (int k = 0; k < kIdWordCount; ++k) EXPECT_EQ(GetIdWord(k), ids[k]) << "ID " << k;
    EXPECT_EQ(GetProgramWord(0x1FE), 0x0A5A);
    EXPECT_EQ(GetProgramWord(0x1FF), sim::kFactoryCalibration12);
}

// An EEPROM part that holds another program, other data and other IDs comes out holding the
// image and nothing else: blank words of the image included. One part writes by erase and write,
// the other by programming only, which can only clear bits.
TEST_F(DeviceContents, ProgrammingOverOtherContentsLeavesOnlyTheImage) {
    for (const char* name : {"PIC16F84", "PIC16F84A"}) {
        SCOPED_TRACE(name);
        auto& part = select<sim::EepromPic>(name);
        for (std::uint32_t a = 0; a < part.programWords(); ++a) part.setProgramWord(a, 0x0000);
        for (std::uint32_t a = 0; a < part.dataBytes(); ++a) part.setDataByte(a, 0x00);
        for (int k = 0; k < kIdWordCount; ++k) part.setIdWord(k, 0x0000);
        part.setConfigWord(0x3FF0);  // no code protection, every other bit programmed
        loadHex("eeprom84_8.hex");
        ASSERT_TRUE(gImage.DataPresent);
        gSettings.ProgramID = 1;

        ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line3;
        for (int a = 0; a < gDevice.ProgramSize; ++a) {
            ASSERT_EQ(part.programWord(a), GetProgramWord(a)) << "program word " << a;
        }
        for (int a = 0; a < gDevice.DataSize; ++a) {
            ASSERT_EQ(part.dataByte(a), GetDataByte(a)) << "data byte " << a;
        }
        for (int k = 0; k < kIdWordCount; ++k) EXPECT_EQ(part.idWord(k), GetIdWord(k));
        EXPECT_EQ(part.configWord(), gImage.ConfigWord);
        EXPECT_TRUE(rules().empty()) << rules().front();
    }
}

// The least a part can hold and still not be blank: one data byte, one word with only a high
// bit programmed.
TEST_F(DeviceContents, BlankCheckFindsASingleByteOrASingleHighBit) {
    struct Case {
        const char* device;
        std::uint32_t address;
        std::uint16_t word;  // a program word, or for `data` a data byte
        bool data;
    } cases[] = {
        {"PIC16F84A", 0x3F, 0xFE, true},     {"PIC16F877", 0x00, 0x7F, true},
        {"PIC16F84A", 0x123, 0x2FFF, false}, {"PIC16F84A", 0x3FF, 0x1FFF, false},
        {"PIC16C74", 0x7FF, 0x2FFF, false},  {"PIC12C508", 0x010, 0x07FF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + hexText(c.address) + " " + hexText(c.word));
        sim::SimulatedPic& part = select(c.device);
        if (c.data) {
            dynamic_cast<sim::EepromPic&>(part).setDataByte(c.address,
                                                            static_cast<std::uint8_t>(c.word));
        } else {
            part.setProgramWord(c.address, c.word);
        }
        EXPECT_EQ(run(Id::BlankCheck), OpResult::Failed);
        EXPECT_EQ(reports(), std::vector<std::string>{"Device not Blank"});
    }
}

// Verify straight after loading a 12-bit file: the file's last word is not the part's factory
// calibration, which Verify passes over; every other word is compared.
TEST_F(DeviceContents, TwelveBitVerifyPassesOverTheCalibrationWord) {
    auto& part = select<sim::EpromPic>("PIC12C508");
    loadHex("otp508_8.hex");
    const int last = gDevice.ProgramSize - 1;
    for (int a = 0; a < last; ++a) part.setProgramWord(a, GetProgramWord(a));
    ASSERT_NE(GetProgramWord(last), part.programWord(last));
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);
    EXPECT_EQ(reports(), std::vector<std::string>{"ProgMem is OK"});

    part.addReadFault(last - 1);
    EXPECT_EQ(run(Id::Verify), OpResult::Failed);
    ASSERT_EQ(recordingFrontEnd().errorLists.size(), 1u);
    EXPECT_EQ(recordingFrontEnd().errorLists[0], std::vector<std::string>{"1FE FFF FFE"});
}

// A read fault in either of the two bits above a 12-bit word is found on a 14-bit part.
TEST_F(DeviceContents, VerifyComparesAllFourteenBits) {
    struct Case {
        const char* device;
        int bit;
        const char* listed;
    } cases[] = {{"PIC16F84A", 13, "020 3FFF 1FFF"},
                 {"PIC16F84A", 12, "020 3FFF 2FFF"},
                 {"PIC16C74", 13, "020 3FFF 1FFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " bit " + std::to_string(c.bit));
        sim::SimulatedPic& part = select(c.device);
        part.addReadFault(0x20, c.bit);
        recordingFrontEnd().errorLists.clear();
        EXPECT_EQ(run(Id::Verify), OpResult::Failed);
        ASSERT_EQ(recordingFrontEnd().errorLists.size(), 1u);
        EXPECT_EQ(recordingFrontEnd().errorLists[0], std::vector<std::string>{c.listed});
    }
}

}  // namespace
}  // namespace tolmak::testing

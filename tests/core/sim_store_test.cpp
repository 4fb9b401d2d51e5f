// The simulator's store keeps a part between runs: a flash part's whole memory with its
// calibration and both configuration words, an EEPROM part as stores have always held it; the
// simulated programmer fills a part from the store when it is inserted and writes it back; a
// catalogue device the simulator does not know gets a part of its family and geometry.
#include "shell_core/sim_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "catalogue/device_descriptor.h"
#include "shell_core/simulated_port.h"
#include "sim/eeprom_pic.h"
#include "sim/flash_pic.h"
#include "sim/part_table.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<sim::FlashPic> freshFlashPart(const std::string& name) {
    auto part = sim::makeKnownPart(name);
    auto* flash = dynamic_cast<sim::FlashPic*>(part.get());
    if (flash == nullptr) return nullptr;
    part.release();
    return std::unique_ptr<sim::FlashPic>(flash);
}

// Everything the store is to keep, compared word by word.
void expectSameContents(const sim::FlashPic& a, const sim::FlashPic& b) {
    ASSERT_EQ(a.programWords(), b.programWords());
    for (std::uint32_t w = 0; w < a.programWords(); ++w)
        ASSERT_EQ(a.programWord(w), b.programWord(w)) << "word " << w;
    for (std::uint32_t d = 0; d < a.dataBytes(); ++d)
        ASSERT_EQ(a.dataByte(d), b.dataByte(d)) << "data " << d;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.idWord(k), b.idWord(k)) << "ID " << k;
    EXPECT_EQ(a.configWord(), b.configWord());
    EXPECT_EQ(a.config2Word(), b.config2Word());
    EXPECT_EQ(a.calibrationWord(), b.calibrationWord());
}

// A part programmed away from its factory state, in what it has: its own calibration (the
// RETLW at the last word and other bandgap bits, or another word at 2008h) and both words.
struct StoredCase {
    const char* part;
    std::function<void(sim::FlashPic&)> change;
};

const StoredCase kStored[] = {
    {"PIC12F675",
     [](sim::FlashPic& p) {
         p.setProgramWord(p.programWords() - 1, 0x3455);
         p.setConfigWord(0x1184);  // bandgap 01, MCLR off, internal oscillator, timer on
     }},
    {"PIC16F88",
     [](sim::FlashPic& p) {
         p.setConfigWord(0x3F30);
         p.setConfig2Word(0x3FFC);
     }},
    {"PIC12F683", [](sim::FlashPic& p) { p.setCalibrationWord(0x1234); }},
};

class StoredFlashPart : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredFlashPart, ComesBackWholeFromTheStore) {
    const StoredCase& c = GetParam();
    auto programmed = freshFlashPart(c.part);
    ASSERT_NE(programmed, nullptr);
    for (std::uint32_t w = 0; w + 1 < programmed->programWords(); w += 7)
        programmed->setProgramWord(w, static_cast<std::uint16_t>(0x2000 + w));
    for (std::uint32_t d = 0; d < programmed->dataBytes(); d += 3)
        programmed->setDataByte(d, static_cast<std::uint8_t>(d * 5));
    for (int k = 0; k < 4; ++k) programmed->setIdWord(k, static_cast<std::uint16_t>(0x10 + k));
    c.change(*programmed);

    std::stringstream store;
    ASSERT_TRUE(writeStoredPart(*programmed, store));
    auto next = freshFlashPart(c.part);
    readStoredPart(*next, store);
    expectSameContents(*programmed, *next);
}

INSTANTIATE_TEST_SUITE_P(FlashParts, StoredFlashPart, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.part); });

TEST(SimStore, StoresOfEarlierRunsStillLoad) {
    // An EEPROM part's store as it has always been written.
    const std::string old = "PIC16F84\n3ff1\n1 a 2 b\n4\n1683 186 1283 a86\n\n2\n12 34\n";
    auto part = sim::makeKnownPart("PIC16F84");
    auto* eeprom = dynamic_cast<sim::EepromPic*>(part.get());
    ASSERT_NE(eeprom, nullptr);
    std::istringstream in(old);
    readStoredPart(*eeprom, in);
    EXPECT_EQ(eeprom->configWord(), 0x3FF1);
    EXPECT_EQ(eeprom->idWord(3), 0xB);
    EXPECT_EQ(eeprom->programWord(3), 0x0A86);
    EXPECT_EQ(eeprom->programWord(4), 0x3FFF);
    EXPECT_EQ(eeprom->dataByte(1), 0x34);
    std::ostringstream again;
    ASSERT_TRUE(writeStoredPart(*eeprom, again));
    EXPECT_EQ(again.str().substr(0, 23), "PIC16F84\n3ff1\n1 a 2 b\n4") << "the layout is unchanged";

    // A flash part's store without its last line keeps the words at 2008h from the factory.
    auto flash = freshFlashPart("PIC12F683");
    std::istringstream noLastLine("PIC12F683\n3ff\n1 2 3 4\n1\n2800\n\n0\n\n");
    readStoredPart(*flash, noLastLine);
    EXPECT_EQ(flash->programWord(0), 0x2800);
    EXPECT_EQ(flash->calibrationWord(), sim::kFactoryCalibrationWord);

    // A store that names another part leaves the part as it is.
    auto other = freshFlashPart("PIC16F88");
    std::istringstream named("PIC16F87\n0\n0 0 0 0\n1\n0\n\n0\n\n0 0\n");
    readStoredPart(*other, named);
    EXPECT_EQ(other->programWord(0), 0x3FFF);
    EXPECT_EQ(other->config2Word(), 0x0003);
}

// The simulated programmer takes the part from TOLMAK_SIM_STORE as the part goes into its
// socket and writes it back at the end of the run.
TEST(SimStore, TheSimulatedProgrammerKeepsAFlashPartBetweenRuns) {
    const fs::path folder =
        fs::temp_directory_path() / ("tolmak-store-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path store = folder / "part.txt";
    auto programmed = freshFlashPart("PIC12F675");
    programmed->setProgramWord(programmed->programWords() - 1, 0x3455);
    programmed->setProgramWord(0, 0x2805);
    programmed->setConfigWord(0x1184);
    {
        std::ofstream out(store);
        writeStoredPart(*programmed, out);
    }
    const std::string written = [&] {
        std::ifstream in(store);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    ::setenv("TOLMAK_SIM_STORE", store.c_str(), 1);
    const DeviceDescriptor saved = gDevice;
    gDevice.Name = "PIC12F675";
    gDevice.Family = kFamilyFlash675;
    {
        auto port = makeSimulatedProgrammerPort("", "", -1);
        port->readStatus();  // the part goes into the socket
    }
    ::unsetenv("TOLMAK_SIM_STORE");
    gDevice = saved;

    std::ifstream in(store);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), written);
    fs::remove_all(folder);
}

// A catalogue line of a flash family whose name the simulator does not know.
struct GenericCase {
    int family;
    char letter;
};

class GenericFlashPart : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericFlashPart, HasTheFamilyGeometryIdAndCalibrationOfItsLine) {
    const GenericCase& c = GetParam();
    DeviceDescriptor device;
    device.Name = "PIC16F9999";
    device.Family = static_cast<std::int16_t>(c.family);
    device.ProgramSize = 2048;
    device.DataSize = 128;
    device.DeviceId = 0x1230;
    const auto part = genericSimulatedPart(device);
    const auto* flash = dynamic_cast<const sim::FlashPic*>(part.get());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->name(), "PIC16F9999");
    EXPECT_EQ(flash->family().letter, c.letter);
    EXPECT_EQ(flash->programWords(), 2048u);
    EXPECT_EQ(flash->dataBytes(), 128u);
    // The line's device ID, with the revision a part built from a description answers.
    EXPECT_EQ(flash->spec().deviceId, 0x1232);
    const bool oscillatorWord = c.family == kFamilyFlash675;
    EXPECT_EQ(flash->programWord(2047), oscillatorWord ? sim::kFactoryCalibration14 : 0x3FFF);
    const bool calibrationWord = c.family == kFamilyFlash683;
    EXPECT_EQ(flash->calibrationWord(), calibrationWord ? sim::kFactoryCalibrationWord : 0x3FFF);
    EXPECT_EQ(flash->config2Word() != 0, c.family == kFamilyFlash88);
}

INSTANTIATE_TEST_SUITE_P(
    Families, GenericFlashPart,
    ::testing::Values(GenericCase{kFamilyFlash675, 'A'}, GenericCase{kFamilyFlash628A, 'B'},
                      GenericCase{kFamilyFlash628, 'C'}, GenericCase{kFamilyFlash88, 'D'},
                      GenericCase{kFamilyFlash877A, 'E'}, GenericCase{kFamilyFlash819, 'F'},
                      GenericCase{kFamilyFlash683, 'G'}),
    [](const auto& info) { return std::to_string(info.param.family); });

TEST(GenericPart, TheOlderFamiliesAreAsBeforeAndANoIdLineAnswersErased) {
    DeviceDescriptor device;
    device.Name = "PIC16X84";
    EXPECT_NE(dynamic_cast<sim::EepromPic*>(genericSimulatedPart(device).get()), nullptr);
    device.Family = kFamilyUnsupported;
    EXPECT_EQ(genericSimulatedPart(device), nullptr);
    device.Family = kFamilyFlash628A;
    device.DeviceId = 0;
    const auto part = genericSimulatedPart(device);
    const auto* flash = dynamic_cast<const sim::FlashPic*>(part.get());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->spec().deviceId, 0x3FFF);
}

}  // namespace
}  // namespace tolmak

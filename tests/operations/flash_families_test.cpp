// The device commands on the flash parts, one part of each family on the simulated programmer:
// program, verify, read back, blank check and erase from a gpasm-built image; the factory
// calibration kept across Program and Erase and restored from the user's value; the part that
// runs its program as soon as it has a supply, entered with the programming voltage first; the
// second configuration word; code protection written last and erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "command_bench.h"
#include "link/serial_protocol.h"
#include "operations/calibration.h"
#include "operations/calibration_journal.h"
#include "operations/command_options.h"
#include "operations/file_commands.h"
#include "operations/status_lines.h"
#include "shell_core/settings.h"
#include "sim/flash_pic.h"
#include "sim/part_faults.h"
#include "sim/part_table.h"
#include "tests/case_name.h"

namespace tolmak::testing {
namespace {

using Id = DeviceCommandId;

// A part as its catalogue line and fuse set describe it.
struct FlashDevice {
    const char* name;
    int words, bytes, family, pins;
    std::uint16_t deviceId;
    std::uint16_t cp0, cp1, cpd;  // code and data protection bits
    std::uint16_t configMask;     // implemented bits of 2007h
    std::uint16_t config2Mask;    // of 2008h (0: none)
    const char* hex;              // built by gpasm from tests/fixtures/flash
};

const FlashDevice kDevices[] = {
    {"PIC12F675", 1024, 128, kFamilyFlash675, 8, 0x0FC0, 0x0080, 0, 0x0100, 0x31FF, 0, "algo_f675"},
    {"PIC16F628A", 2048, 128, kFamilyFlash628A, 18, 0x1060, 0x2000, 0, 0x0100, 0x21FF, 0,
     "algo_f628a"},
    {"PIC16F628", 2048, 128, kFamilyFlash628, 18, 0x07C0, 0x1400, 0x2800, 0x0100, 0x3DFF, 0,
     "algo_f628"},
    {"PIC16F88", 4096, 256, kFamilyFlash88, 18, 0x0760, 0x2000, 0, 0x0100, 0x3FFF, 0x0003,
     "algo_f88"},
    {"PIC16F877A", 8192, 256, kFamilyFlash877A, 40, 0x0E20, 0x2000, 0, 0x0100, 0x2FCF, 0,
     "algo_f877a"},
    {"PIC16F819", 2048, 256, kFamilyFlash819, 18, 0x04E0, 0x2000, 0, 0x0100, 0x3FFF, 0,
     "algo_f819"},
    {"PIC12F683", 2048, 256, kFamilyFlash683, 8, 0x0460, 0x0040, 0, 0x0080, 0x0FFF, 0, "algo_f683"},
};

void PrintTo(const FlashDevice& d, std::ostream* os) {
    *os << d.name;
}

constexpr std::uint16_t kFactoryRetlw = sim::kFactoryCalibration14;
constexpr std::uint16_t kBandgapBits = 0x3000;

class FlashBench : public CommandBench {
  protected:
    // Each test keeps its calibration journal in its own folder.
    void SetUp() override {
        CommandBench::SetUp();
        journal_ = folder_ / "state" / "tolmak" / "calibration.log";
        ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    }
    void TearDown() override {
        gSettings.OscCal = 0;
        gCommandOptions = CommandOptions{};
        ::unsetenv("XDG_STATE_HOME");
        CommandBench::TearDown();
    }
    std::vector<std::string> journalLines() const {
        std::vector<std::string> lines;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(line.ends_with('\r')) << "CR LF, as every text file the program writes";
            if (line.ends_with('\r')) line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::filesystem::path journal_;
    // Makes the device current as its catalogue line would and puts a fresh part of it, with the
    // simulator's options, into the socket.
    sim::FlashPic& insert(const FlashDevice& d, const std::string& options = "") {
        gDevice = DeviceDescriptor{};
        gDevice.Name = d.name;
        gDevice.ProgramSize = static_cast<std::int16_t>(d.words);
        gDevice.DataSize = static_cast<std::int16_t>(d.bytes);
        gDevice.Family = static_cast<std::int16_t>(d.family);
        gDevice.PinCount = static_cast<std::int16_t>(d.pins);
        gDevice.CalibrationWord = d.family == kFamilyFlash675 ? 1 : 0;
        gDevice.DeviceId = d.deviceId;
        gDevice.CP0Mask = d.cp0;
        gDevice.HasCP0 = true;
        gDevice.CP1Mask = d.cp1;
        gDevice.HasCP1 = d.cp1 != 0;
        gDevice.DataProtectMask = d.cpd;
        gDevice.HasDataProtect = true;
        gDevice.ConfigAndMask = d.configMask;
        gDevice.FuseSet2 = d.config2Mask != 0 ? 18 : 0;
        gDevice.Config2AndMask = d.config2Mask;
        gImage.BlankValue = blankValueForFamily(d.family);
        ClearBuffer();
        auto& part = bench_->insert<sim::FlashPic>(d.name);
        sim::PartFaults faults;
        std::string error;
        EXPECT_TRUE(sim::parsePartFaults(options, faults, error)) << error;
        sim::applyPartFaults(part, faults);
        bench_->initPort();
        resetBoxes();
        setWaitMode(WaitMode::Skip);
        return part;
    }
    // The family's image, its ID words programmed too.
    void loadFlashHex(const FlashDevice& d) {
        gSettings.ProgramID = 1;
        openProgramFileNamed(std::string(TOLMAK_FLASH_FIXTURES) + "/" + d.hex + ".hex", 1);
        ASSERT_EQ(GetProgramWord(0), 0x3031) << "image loaded";
    }
    // Every command the part received is one its family accepts, and no timing rule was broken.
    void expectCleanRun(const sim::FlashPic& part) {
        const FlashTraits& flash = *familyTraits(gDevice.Family).flash;
        for (int c : part.commands()) EXPECT_TRUE(flash.accepts(c)) << "command " << c;
        EXPECT_TRUE(rules().empty()) << rules().front();
        EXPECT_TRUE(linesIdle());
    }
};

// The part's whole contents against the image.
void expectPartHoldsImage(const sim::FlashPic& part) {
    for (int a = 0; a < gDevice.ProgramSize; ++a)
        ASSERT_EQ(part.programWord(a), GetProgramWord(a)) << "program word " << hexText(a);
    for (int a = 0; a < gDevice.DataSize; ++a)
        ASSERT_EQ(part.dataByte(a), GetDataByte(a)) << "data byte " << a;
    for (int k = 0; k < kIdWordCount; ++k) EXPECT_EQ(part.idWord(k), GetIdWord(k)) << "ID " << k;
    EXPECT_EQ(part.configWord(), gImage.ConfigWord & gDevice.ConfigAndMask);
}

// Program-memory writes the part was asked for: its family's program begin after a program load
// with the counter in program memory.
int programWritesStarted(const sim::FlashPic& part) {
    const int begin = familyTraits(gDevice.Family).flash->programWrite.begin;
    int started = 0, lastLoad = -1;
    for (const sim::PicEvent& e : part.trace()) {
        if (e.kind == sim::PicEvent::Kind::Load) lastLoad = e.command;
        if (e.kind == sim::PicEvent::Kind::EnterProgramming) lastLoad = -1;
        const bool write = e.kind == sim::PicEvent::Kind::Command && e.command == begin;
        if (write && lastLoad == kCmdLoadProgramData && e.address < 0x2000) ++started;
        if (write) lastLoad = -1;
    }
    return started;
}

void expectFactoryCalibration(const sim::FlashPic& part) {
    if (part.family().oscillatorCalibration) {
        EXPECT_EQ(part.programWord(part.programWords() - 1), kFactoryRetlw);
        EXPECT_EQ(part.configWord() & kBandgapBits, sim::kFactoryBandgap);
    }
    if (part.family().calibrationWord) {
        EXPECT_EQ(part.calibrationWord(), sim::kFactoryCalibrationWord);
    }
}

class EveryFlashFamily : public FlashBench, public ::testing::WithParamInterface<FlashDevice> {};

TEST_P(EveryFlashFamily, ProgramVerifyReadBackBlankCheckAndEraseKeepTheCalibration) {
    const FlashDevice& d = GetParam();
    sim::FlashPic& part = insert(d);
    loadFlashHex(d);
    if (d.config2Mask) gImage.ConfigWord2 = 0x3FFE;  // the file's reader leaves 2008h alone
    EXPECT_EQ(run(Id::BlankCheck), OpResult::Ok);
    EXPECT_EQ(reports(), std::vector<std::string>{"Device Blank "});

    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line3;
    // The file's last word and bandgap bits do not replace the part's own.
    expectFactoryCalibration(part);
    // Blocks are written whole: the words after a partial block are blank, not left over from
    // the block before.
    expectPartHoldsImage(part);
    if (d.config2Mask) {
        EXPECT_EQ(part.config2Word(), 0x0002);
    }
    // The buffer's write starts once per block that holds a word (and once more for the
    // oscillator word put back after the erase).
    const int words = familyTraits(d.family).writeBufferWords;
    int blocks = part.family().oscillatorCalibration ? 1 : 0;
    for (int first = 0; first < gDevice.ProgramSize; first += words) {
        bool used = false;
        for (int k = 0; k < words; ++k) used = used || GetProgramWord(first + k) != 0x3FFF;
        blocks += used ? 1 : 0;
    }
    EXPECT_EQ(programWritesStarted(part), blocks);
    const MemoryImage written = gImage;
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);
    EXPECT_EQ(reports(), std::vector<std::string>{"ProgMem and DataMem are OK"});

    ClearBuffer();
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    EXPECT_EQ(gImage.ProgramMemory, written.ProgramMemory);
    EXPECT_EQ(gImage.DataMemory, written.DataMemory);
    EXPECT_EQ(gImage.IdWords, written.IdWords);
    EXPECT_EQ(gImage.ConfigWord, written.ConfigWord);
    if (d.config2Mask) {
        EXPECT_EQ(gImage.ConfigWord2, 0x0002);
    }
    if (part.family().oscillatorCalibration) {
        EXPECT_EQ(gCalibration.oscillatorWord, kFactoryRetlw);
        EXPECT_EQ(gCalibration.bandgapBits, sim::kFactoryBandgap);
    }
    if (part.family().calibrationWord) {
        EXPECT_EQ(gCalibration.calibrationWord, sim::kFactoryCalibrationWord);
    }

    EXPECT_EQ(run(Id::BlankCheck), OpResult::Failed);
    EXPECT_EQ(run(Id::Erase), OpResult::Ok);
    // The box names the part (the older EEPROM family's text names that family).
    EXPECT_EQ(reports(), (std::vector<std::string>{"Erasing " + gDevice.Name, "Device Blank "}));
    expectFactoryCalibration(part);
    EXPECT_EQ(part.dataByte(0), 0xFF);
    EXPECT_EQ(part.idWord(0), 0x3FFF);
    expectCleanRun(part);
}

// Each family's slowest part: every wait lasts the longest time its document gives.
TEST_P(EveryFlashFamily, TheSlowestPartTakesEveryWrite) {
    const FlashDevice& d = GetParam();
    sim::FlashPic& part = insert(d, "slow");
    loadFlashHex(d);
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line3;
    expectPartHoldsImage(part);
    expectCleanRun(part);
}

// A part set to its internal oscillator with MCLR disabled runs its program as soon as it has a
// supply; the families that have such a setting are entered with the programming voltage first.
TEST_P(EveryFlashFamily, APartRunningItsProgramOnSupplyIsStillProgrammed) {
    const FlashDevice& d = GetParam();
    sim::FlashPic& part = insert(d, "intosc-nomclr");
    loadFlashHex(d);
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line3;
    expectPartHoldsImage(part);
    expectCleanRun(part);
    if (familyTraits(d.family).entryOrder != EntryOrder::VppThenVdd) return;
    // The same part, erased and set again, entered with the supply first: it is lost to the
    // programmer, which shows that the order above is what reached it.
    ASSERT_TRUE(part.setInternalOscillatorNoMclr());
    gDevice.Family = kFamilyEeprom14;
    PowerUp();
    PowerDown();
    EXPECT_EQ(rules(), std::vector<std::string>{"supply first into a part that runs its program"});
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFlashFamily, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return caseName(info.param.name, info.index); });

// A part whose configuration turns code protection and data protection on: it is written last,
// so the verify still sees both memories; then the family's erase clears the protected part, its
// calibration kept.
TEST_P(EveryFlashFamily, CodeProtectionIsWrittenLastAndAProtectedPartErases) {
    const FlashDevice& d = GetParam();
    sim::FlashPic& part = insert(d);
    loadFlashHex(d);
    gImage.ConfigWord &= static_cast<std::uint16_t>(~(d.cp0 | d.cp1 | d.cpd));
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line3;
    EXPECT_TRUE(part.codeProtected());
    EXPECT_EQ(run(Id::Verify), OpResult::Failed);  // protected memory reads as zeros
    // A protected PIC12F675 hides its oscillator word: the erase needs the user's value.
    std::vector<std::string> eraseReports{"Erasing " + gDevice.Name, "Device Blank "};
    if (part.family().oscillatorCalibration) {
        gSettings.OscCal = kFactoryRetlw;
        eraseReports.insert(eraseReports.begin() + 1, "the given 3470h goes in its place");
    }
    EXPECT_EQ(run(Id::Erase), OpResult::Ok);
    EXPECT_EQ(reports(), eraseReports);
    EXPECT_FALSE(part.codeProtected());
    EXPECT_EQ(part.dataByte(0), 0xFF);
    expectFactoryCalibration(part);
    expectCleanRun(part);
}

// A word inside a write buffer that does not take is reported by the verify after programming,
// or, with that verify off, by the read-back of the whole memory.
TEST_F(FlashBench, AWordThatDoesNotTakeInsideABlockIsReported) {
    const struct {
        std::int16_t autoVerify;
        const char* line1;
    } cases[] = {{1, "Verifying Failed "}, {0, "Programming Failed "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line1);
        for (const FlashDevice& d : {kDevices[3], kDevices[4]}) {
            insert(d, "weak=5");
            loadFlashHex(d);
            gSettings.AutoVerify = c.autoVerify;
            EXPECT_EQ(run(Id::Program), OpResult::Failed) << d.name;
            EXPECT_EQ(lastMessage().line1, c.line1);
            EXPECT_EQ(lastMessage().line3, "5 3054 3FFF");
        }
    }
}

// A fuse set that leaves the bits a part does not implement at 1: they read back as 0, and the
// configuration word is verified on the implemented bits alone.
TEST_F(FlashBench, UnimplementedConfigurationBitsDoNotFailTheFuses) {
    for (FlashDevice d : {kDevices[0], kDevices[4], kDevices[6]}) {
        SCOPED_TRACE(d.name);
        d.configMask = 0x3FFF;
        sim::FlashPic& part = insert(d);
        loadFlashHex(d);
        EXPECT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line3;
        EXPECT_EQ(part.configWord(), gImage.ConfigWord & part.family().configMask);
        expectCleanRun(part);
    }
}

class FlashCalibration : public FlashBench {
  protected:
    sim::FlashPic& insert675(std::uint16_t lastWord) {
        sim::FlashPic& part = insert(kDevices[0]);
        part.setProgramWord(part.programWords() - 1, lastWord);
        part.setProgramWord(0, 0x0123);  // shows whether the part was touched
        loadFlashHex(kDevices[0]);
        return part;
    }
};

// An oscillator word that is no RETLW (lost to an erase by another tool): without a value from
// the user, Program is refused before anything is erased; with one, that value is programmed.
TEST_F(FlashCalibration, ALostOscillatorWordTakesTheUsersValueOrStopsProgram) {
    sim::FlashPic& part = insert675(0x3FFF);
    recordingFrontEnd().clear();
    EXPECT_EQ(run(Id::Program), OpResult::Refused);
    EXPECT_EQ(lastMessage().line1, "Oscillator calibration lost:");
    EXPECT_EQ(lastMessage().line2, "last word 3FFFh is no RETLW.");
    EXPECT_EQ(lastMessage().line3, "Give it in Settings, Calibration.");
    EXPECT_EQ(part.programWord(0), 0x0123);
    EXPECT_TRUE(gCalibration.oscillatorWordLost);
    // The status panel shows what was read of the calibration, also after a refusal.
    const auto& redraws = recordingFrontEnd().redraws;
    EXPECT_NE(std::find(redraws.begin(), redraws.end(), "statusPanel"), redraws.end());
    // Erase takes nothing the part still had, and the panel follows what it read.
    gCalibration = PartCalibration{};
    recordingFrontEnd().clear();
    EXPECT_EQ(run(Id::Erase), OpResult::Ok);
    EXPECT_TRUE(gCalibration.oscillatorWordLost);
    EXPECT_NE(std::find(redraws.begin(), redraws.end(), "statusPanel"), redraws.end());

    for (const std::uint16_t given : {0x3480, 0x0080}) {
        SCOPED_TRACE(given);
        sim::FlashPic& again = insert675(0x3FFF);
        gSettings.OscCal = given;
        ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line2;
        // The user is told that their value replaces the part's own.
        const auto& shown = reports();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "the given 3480h goes in its place"),
                  shown.end());
        EXPECT_EQ(again.programWord(again.programWords() - 1), 0x3480);
        EXPECT_EQ(GetProgramWord(gDevice.ProgramSize - 1), 0x3480);
        // The status panel shows the value that went in, no longer the loss.
        EXPECT_FALSE(gCalibration.oscillatorWordLost);
        EXPECT_EQ(gCalibration.oscillatorWord, 0x3480);
        EXPECT_EQ(run(Id::Verify), OpResult::Ok);
        expectCleanRun(again);
    }
}

// A code-protected part reads its oscillator word as 0: an erase would take a word that may
// still be good, so Erase and Program both need the user's value.
TEST_F(FlashCalibration, AProtectedPartIsErasedOnlyWithTheUsersValue) {
    sim::FlashPic& part = insert675(kFactoryRetlw);
    part.setConfigWord(0x2F7F);  // code protection on, the factory bandgap bits
    EXPECT_EQ(run(Id::Erase), OpResult::Refused);
    EXPECT_EQ(lastMessage().line1, "Oscillator calibration unreadable:");
    EXPECT_TRUE(part.codeProtected());
    // The panel says the word is hidden: a protected part's word cannot be told lost or not.
    EXPECT_TRUE(gCalibration.oscillatorWordHidden);
    EXPECT_FALSE(gCalibration.oscillatorWordLost);
    EXPECT_EQ(run(Id::Program), OpResult::Refused);
    gSettings.OscCal = 0x3470;
    EXPECT_EQ(run(Id::Erase), OpResult::Ok);
    EXPECT_FALSE(part.codeProtected());
    expectFactoryCalibration(part);
    expectCleanRun(part);
}

// Verify straight after loading the file: the file's last word is not the part's calibration,
// which Verify passes over; the part's own word is kept in a Read.
TEST_F(FlashCalibration, VerifyPassesOverTheOscillatorWordAndReadRecordsIt) {
    sim::FlashPic& part = insert675(kFactoryRetlw);
    ASSERT_EQ(run(Id::Program), OpResult::Ok);
    loadFlashHex(kDevices[0]);
    ASSERT_EQ(GetProgramWord(gDevice.ProgramSize - 1), 0x3455);
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);
    gCalibration = {};
    EXPECT_EQ(run(Id::Read), OpResult::Ok);
    EXPECT_TRUE(gCalibration.read);
    EXPECT_EQ(gCalibration.oscillatorWord, kFactoryRetlw);
    EXPECT_EQ(gCalibration.bandgapBits, sim::kFactoryBandgap);
    EXPECT_FALSE(gCalibration.oscillatorWordLost);
    expectCleanRun(part);
}

// The PIC12F683 family's word at 2008h is read before the erase; an erase that took it (one
// issued with the counter on 2008h) is followed by the word written back.
TEST_F(FlashCalibration, ACalibrationWordTheEraseTookIsWrittenBack) {
    sim::FlashPic& part = insert(kDevices[6]);
    part.setCalibrationWord(0x2B4A);
    ASSERT_TRUE(saveCalibrationBeforeErase(CalibrationUse::Program));
    // The journal holds the word as read, with the part's ID, before anything is erased.
    const auto lines = journalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" device=PIC12F683 id=0463 cal2008=2B4A")) << lines[0];
    {
        PoweredUp power;
        SendCommand(kCmdLoadConfiguration);
        LoadWord(0x3FFF);
        for (int i = 0; i < 8; ++i) SendCommand(kCmdIncrementAddress);
        SendCommand(kCmdBulkEraseProgram);
        CoarseWait(7);
    }
    ASSERT_EQ(part.calibrationWord(), 0x3FFF);
    EXPECT_TRUE(restoreCalibrationAfterErase());
    EXPECT_EQ(part.calibrationWord(), 0x2B4A);
    EXPECT_EQ(gCalibration.calibrationWord, 0x2B4A);
    expectCleanRun(part);
}

// The panel's calibration row, as the status panel shows it.
std::string calibrationRow() {
    for (const std::string& text : statusPanelText(gDevice, gImage, 0).texts) {
        if (text.rfind("OSC", 0) == 0) return text;
    }
    return "";
}

// What was read goes to the journal before the erase. A part that lost its calibration is
// refused with the journal's value named, and takes it (oscillator word and bandgap bits) only
// when asked to; a journal without a value for the device refuses the asking too.
TEST_F(FlashCalibration, TheJournalKeepsWhatWasReadAndALostPartTakesItOnlyWhenAsked) {
    sim::FlashPic& first = insert675(0x3455);
    first.setConfigWord(static_cast<std::uint16_t>((first.configWord() & ~kBandgapBits) | 0x1000));
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line2;
    const auto lines = journalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z "
                             "device=PIC12F675 id=0FC3 osccal=3455 bg=01")))
        << lines[0];
    const auto saved = lastSavedCalibration("PIC12F675");
    ASSERT_TRUE(saved);

    // The same part after an interrupted Program: both values erased.
    sim::FlashPic& lost = insert675(0x3FFF);
    ASSERT_EQ(lost.configWord() & kBandgapBits, sim::kFactoryBandgap);
    lost.setConfigWord(static_cast<std::uint16_t>(lost.configWord() | kBandgapBits));
    EXPECT_EQ(run(Id::Program), OpResult::Refused);
    EXPECT_EQ(lastMessage().line1, "Oscillator calibration lost:");
    EXPECT_EQ(lastMessage().line2, "last word 3FFFh is no RETLW.");
    EXPECT_EQ(lastMessage().line3,
              "Saved 3455h BG 01 of " + journalTimeText(*saved) + ": --osccal saved takes it.");
    EXPECT_EQ(lost.programWord(0), 0x0123) << "refused before anything was erased";
    EXPECT_EQ(journalLines().size(), 1u) << "nothing erased, nothing journalled";

    gCommandOptions.SavedCalibration = true;
    ASSERT_EQ(run(Id::Program), OpResult::Ok) << lastMessage().line1 << lastMessage().line2;
    const auto shown = reports();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "the saved 3455h goes in its place"),
              shown.end());
    EXPECT_EQ(lost.programWord(lost.programWords() - 1), 0x3455);
    EXPECT_EQ(lost.configWord() & kBandgapBits, 0x1000);
    EXPECT_EQ(calibrationRow(), "OSC 3455 BG 01");
    EXPECT_EQ(run(Id::Verify), OpResult::Ok);
    expectCleanRun(lost);

    // Asking with nothing saved for the device refuses, the part untouched.
    std::filesystem::remove(journal_);
    sim::FlashPic& again = insert675(0x3FFF);
    EXPECT_EQ(run(Id::Program), OpResult::Refused);
    EXPECT_EQ(lastMessage().line3, "No saved calibration of a PIC12F675 in the journal");
    EXPECT_EQ(again.programWord(0), 0x0123);
}

// A journal that cannot be written stops the command before the erase: the part's values would
// be kept nowhere else. Nor is a value said to go in that never went in.
TEST_F(FlashCalibration, AJournalThatCannotBeWrittenStopsTheEraseBeforeItStarts) {
    std::ofstream(folder_ / "blocker") << "a file where the folder would go\n";
    ::setenv("XDG_STATE_HOME", (folder_ / "blocker").c_str(), 1);
    const struct {
        Id command;
        std::uint16_t lastWord;
        std::uint16_t given;
    } cases[] = {{Id::Program, 0x3455, 0}, {Id::Erase, 0x3455, 0}, {Id::Program, 0x3FFF, 0x3490}};
    for (const auto& c : cases) {
        SCOPED_TRACE(hexText(c.lastWord));
        gSettings.OscCal = c.given;
        sim::FlashPic& part = insert675(c.lastWord);
        EXPECT_EQ(run(c.command), OpResult::Refused);
        EXPECT_EQ(lastMessage().line1, "Calibration journal not written, nothing erased:");
        for (const auto& m : shownMessages())
            EXPECT_EQ(m.line2.find("goes in its place"), std::string::npos) << m.line2;
        EXPECT_EQ(part.programWord(0), 0x0123);
        EXPECT_EQ(part.programWord(part.programWords() - 1), c.lastWord);
    }
}

// Bandgap bits the user gave go in only where the part's read 11 (as an erase leaves them), with
// a note; a part that kept its own keeps them. The same through Program (after the erase) and
// through a configuration write alone.
TEST_F(FlashCalibration, GivenBandgapBitsGoOnlyWhereThePartsReadErased) {
    struct Case {
        Id command;
        std::uint16_t partBits;
        std::optional<std::uint16_t> given;
        std::uint16_t expected;
    };
    const Case cases[] = {{Id::Program, 0x3000, 1, 0x1000},
                          {Id::Program, 0x2000, 1, 0x2000},
                          {Id::Program, 0x3000, {}, 0x3000},
                          {Id::ProgramFuses, 0x3000, 0, 0x0000},
                          {Id::ProgramFuses, 0x1000, 2, 0x1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "part " << hexText(c.partBits) << " given "
                                          << (c.given ? std::to_string(*c.given) : "none"));
        sim::FlashPic& part = insert675(0x3FFF);
        part.setConfigWord(
            static_cast<std::uint16_t>((part.configWord() & ~kBandgapBits) | c.partBits));
        gSettings.OscCal = 0x3490;
        gCommandOptions.BandgapBits = c.given;
        ASSERT_EQ(run(c.command), OpResult::Ok) << lastMessage().line1 << lastMessage().line2;
        EXPECT_EQ(part.configWord() & kBandgapBits, c.expected);
        const auto shown = reports();
        const bool noted = std::find(shown.begin(), shown.end(),
                                     "the given " + bandgapText(c.given.value_or(0)) +
                                         " go in their place") != shown.end();
        EXPECT_EQ(noted, c.expected != c.partBits);
    }
}

}  // namespace
}  // namespace tolmak::testing

#include "shell_core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/protocol_timing.h"
#include "platform/failure.h"
#include "program_folder.h"

namespace tolmak::testing {
namespace {

constexpr const char* kDefaultFile =
    "[TOLMAK]\r\n"
    "version= 362 \r\n"
    "device=PIC16C84\r\n"
    "Fuses= 16383 \r\n"
    "ID0= 0 \r\nID1= 0 \r\nID2= 0 \r\nID3= 0 \r\n"
    "ProgramExtension=hex\r\n"
    "DataExtension=hex\r\n"
    "LastUsedProgFile=\r\n"
    "LastUsedDataFile=\r\n"
    "\r\n"
    "[SETTINGS]\r\n"
    "Hextype= 8 \r\n"
    "SaveOnExit=On\r\n"
    "ShowProgWindow=On\r\n"
    "ShowDataWindow=On\r\n"
    "IDType= 1 \r\n"
    "ProgramID=Off\r\n"
    "AutoVerify=On\r\n"
    "AutoFileLoad=Off\r\n"
    "ShowPositionWindow=On\r\n"
    "OpenFileType= 0 \r\n"
    "BlankCheckAfterErase=On\r\n"
    "Colours=On\r\n"
    "\r\n"
    "[HARDWARE]\r\n"
    "LptPort= 1 \r\n"
    "ClkHi= 0 \r\nClkLo= 2 \r\nOutHi= 0 \r\nOutLo= 1 \r\n"
    "VddOn= 4 \r\nVddOff= 0 \r\nVppOn= 8 \r\nVppOff= 0 \r\nVppOn2= 16 \r\nVppOff2= 0 \r\n"
    "DataIn= 64 \r\n"
    "Dneg= 1 \r\n"
    "AutoAdjustment=On\r\n"
    "ProgDelay= 7 \r\n"
    "\r\n"
    ";You should increase ProgDelay value to slow down the programmer,\r\n"
    ";in case you get some error messages. (range: 0 to 32767)\r\n"
    ";For automatic adjustment turn AutoAdjustment=On.\r\n"
    "OscCal=\r\n"
    "LogFile=\r\n"
    "SpeedTest=\r\n"
    "GpioPins=vdd=17,vpp=27,pgc=22,pgd=23,pgdin=24,pgm=25\r\n";

// The file as it was written before its 48th line.
const std::string kFileWithoutOscCal =
    std::string(kDefaultFile).substr(0, std::string(kDefaultFile).rfind("OscCal="));

using SettingsFile = ProgramFolder;

TEST_F(SettingsFile, DefaultsAreWrittenAsFortyEightDosLines) {
    gHardware.ProgDelay = 7;
    WriteSettings();
    EXPECT_EQ(readFile("TOLMAK.INI"), kDefaultFile);
}

TEST_F(SettingsFile, NegativeNumbersHaveNoLeadingBlank) {
    gImage.IdWords = {0xFFFF, 0x8000, 5, 0};
    const std::string text = settingsFileText();
    EXPECT_NE(text.find("\r\nID0=-1 \r\nID1=-32768 \r\nID2= 5 \r\n"), std::string::npos);
}

TEST_F(SettingsFile, ReaderGoesByLinePositionNotByKey) {
    std::string text = kDefaultFile;
    // Swap the AutoVerify and ProgramID lines: the values follow the positions.
    text.replace(text.find("ProgramID=Off"), 13, "AutoVerify=XX");
    text.replace(text.find("AutoVerify=On"), 13, "ProgramID=On");
    text.replace(text.find("AutoVerify=XX"), 13, "AutoVerify=Off");
    writeDosFile("TOLMAK.INI", "");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << text;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.ProgramID, 0);   // line 20 holds "AutoVerify=Off"
    EXPECT_EQ(gSettings.AutoVerify, 1);  // line 21 holds "ProgramID=On"
}

// Names of files keep their case: on Linux "blink.hex" and "BLINK.HEX" are two files.
TEST_F(SettingsFile, ValuesComeBackUpperCasedButFileNamesKeepTheirCase) {
    std::string text = kDefaultFile;
    text.replace(text.find("device=PIC16C84"), 15, "device=pic16f84");
    text.replace(text.find("LastUsedProgFile="), 17, "LastUsedProgFile=blink");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << text;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gDevice.Name, "PIC16F84");
    EXPECT_EQ(gSettings.ProgramExtension, "hex");
    EXPECT_EQ(gSettings.LastUsedProgFile, "blink");
    EXPECT_EQ(gSettings.LastUsedDataFile, "");
    EXPECT_EQ(gHardware.ProgDelay, 7);
}

TEST_F(SettingsFile, FlagsAreOnOnlyForTheWordOn) {
    const struct {
        const char* line;
        int expected;
    } cases[] = {{"AutoVerify=on", 1}, {"AutoVerify= ON", 1}, {"AutoVerify=On  ", 1},
                 {"AutoVerify=1", 0},  {"AutoVerify=YES", 0}, {"AutoVerify=", 0},
                 {"AutoVerify=ONE", 0}};
    for (const auto& c : cases) {
        std::string text = kDefaultFile;
        text.replace(text.find("AutoVerify=On"), 13, c.line);
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
        gSettings.AutoVerify = 1 - c.expected;
        ASSERT_TRUE(ReadSettings());
        EXPECT_EQ(gSettings.AutoVerify, c.expected) << c.line;
    }
}

TEST(LineValue, TakesTheTextAfterTheFirstEqualsSign) {
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"device=pic16f84", "PIC16F84"},
        {"Hextype=  16  ", "16"},
        {"LastUsedProgFile=", ""},
        {"LastUsedProgFile=   ", ""},
        {"a=b=c", "B=C"},
        {"no equals here", "NO EQUALS HERE"},
        {"x==", ""},
        {"=", ""},
        {"", ""},
        {"=abc", "ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(LineValue(c.line), c.value) << '"' << c.line << '"';
}

TEST(NumberSyntax, LeadingDecimalNumberRounded) {
    const struct {
        const char* value;
        long long expected;
    } cases[] = {{"362", 362}, {" 16 ", 16}, {"-5", -5}, {"+7", 7},
                 {"12.4", 12}, {"12.6", 13}, {"2.5", 2}, {"3.5", 4},
                 {"-2.5", -2}, {"8ABC", 8},  {"", 0},    {"ABC", 0},
                 {"-", 0},     {".5", 0},    {"1.", 1},  {"40000", 40000}};
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.value), c.expected) << c.value;

    std::int16_t field = 99;
    EXPECT_FALSE(parseLeadingNumber("32768", field));
    EXPECT_FALSE(parseLeadingNumber("-32769", field));
    EXPECT_EQ(field, 99);
    EXPECT_TRUE(parseLeadingNumber("-32768", field));
    EXPECT_EQ(field, -32768);
}

TEST_F(SettingsFile, OutOfRangeNumberKeepsTheFieldAsItWas) {
    std::string text = kDefaultFile;
    text.replace(text.find("Hextype= 8 "), 11, "Hextype=99999");
    text.replace(text.find("ProgDelay= 7 "), 13, "ProgDelay= 40000 ");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << text;
    gSettings.Hextype = 16;
    gHardware.ProgDelay = 123;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.Hextype, 16);
    EXPECT_EQ(gHardware.ProgDelay, 123);
}

TEST_F(SettingsFile, WrongHeaderOrVersionStopsReading) {
    for (const char* bad : {"[tolmak]", "version= 361 "}) {
        std::string text = kDefaultFile;
        std::string wanted = bad[0] == '[' ? "[TOLMAK]" : "version= 362 ";
        text.replace(text.find(wanted), wanted.size(), bad);
        text.replace(text.find("device=PIC16C84"), 15, "device=PIC16F84");
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
        gDevice.Name = "PIC16C84";
        EXPECT_FALSE(ReadSettings()) << bad;
        EXPECT_EQ(gDevice.Name, "PIC16C84") << bad;
    }
}

TEST_F(SettingsFile, ShortFileKeepsWhatWasReadAndReportsInputPastEnd) {
    std::string text = kDefaultFile;
    text.erase(text.find("[HARDWARE]"));
    text.replace(text.find("Hextype= 8 "), 11, "Hextype= 16 ");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << text;
    gHardware.LptPort = 2;
    try {
        ReadSettings();
        FAIL() << "a short file must end in a read past its end";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kFailureInputPastEnd);
    }
    EXPECT_EQ(gSettings.Hextype, 16);
    EXPECT_EQ(gHardware.LptPort, 2);
}

TEST_F(SettingsFile, LfOnlyFileReadsLikeTheDosOne) {
    std::string text = kDefaultFile;
    std::string unix;
    for (char c : text)
        if (c != '\r') unix += c;
    unix.replace(unix.find("Hextype= 8 "), 11, "Hextype= 16 ");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << unix;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.Hextype, 16);
}

TEST_F(SettingsFile, SaveOnExitOffWritesNothing) {
    gSettings.SaveOnExit = 0;
    WriteSettings();
    EXPECT_FALSE(std::filesystem::exists(path("TOLMAK.INI")));
}

TEST_F(SettingsFile, RewriteReplacesTheFileWhole) {
    std::ofstream(path("TOLMAK.INI"), std::ios::binary) << std::string(5000, 'x');
    gHardware.ProgDelay = 7;
    WriteSettings();
    EXPECT_EQ(readFile("TOLMAK.INI"), kDefaultFile);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder_)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, OscillatorCalibrationGoesRoundTheFileAndAnOldFileReadsWithout) {
    gHardware.ProgDelay = 7;
    gSettings.OscCal = 0x3470;
    WriteSettings();
    std::string text = readFile("TOLMAK.INI");
    EXPECT_NE(text.find(";For automatic adjustment turn "
                        "AutoAdjustment=On.\r\nOscCal=3470\r\nLogFile=\r\nSpeedTest=\r\nGpioPins="),
              std::string::npos)
        << text;
    gSettings.OscCal = 0;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.OscCal, 0x3470);

    // A file of 47 lines reads whole, without a failure, and the value stays as it was; the
    // next write adds the line.
    text = kFileWithoutOscCal;
    text.replace(text.find("ProgDelay= 7 "), 13, "ProgDelay= 9 ");
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
    gSettings.OscCal = 0x3480;
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gHardware.ProgDelay, 9);
    EXPECT_EQ(gSettings.OscCal, 0x3480);
    WriteSettings();
    EXPECT_NE(readFile("TOLMAK.INI").find("\r\nOscCal=3480\r\nLogFile=\r\nSpeedTest=\r\nGpioPins="),
              std::string::npos);

    // The line's value as the user may write it by hand.
    const struct {
        const char* line;
        std::uint16_t expected;
    } cases[] = {{"OscCal=", 0},
                 {"OscCal=70", 0x3470},
                 {"OscCal= 0x34ff", 0x34FF},
                 {"OscCal=3570", 0x3480},
                 {"OscCal=Off", 0x3480}};
    for (const auto& c : cases) {
        text = kDefaultFile;
        text.replace(text.find("OscCal="), 7, c.line);
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << text;
        gSettings.OscCal = 0x3480;
        ASSERT_TRUE(ReadSettings());
        EXPECT_EQ(gSettings.OscCal, c.expected) << c.line;
    }
}

TEST_F(SettingsFile, LogFileKeepsItsCaseAndAFileWithoutTheLineReadsWhole) {
    gHardware.ProgDelay = 7;
    gSettings.LogFile = "Bench/Line 2.csv";
    WriteSettings();
    const std::string written = readFile("TOLMAK.INI");
    EXPECT_NE(written.find("\r\nOscCal=\r\nLogFile=Bench/Line 2.csv\r\nSpeedTest=\r\nGpioPins="),
              std::string::npos)
        << written;
    gSettings.LogFile.clear();
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.LogFile, "Bench/Line 2.csv");

    // Files of 47 and 48 lines were written before the line: the log stays as it was.
    const std::string withOscCal =
        std::string(kDefaultFile).substr(0, std::string(kDefaultFile).rfind("LogFile="));
    for (const std::string& older : {kFileWithoutOscCal, withOscCal}) {
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << older;
        gSettings.LogFile = "kept.csv";
        ASSERT_TRUE(ReadSettings());
        EXPECT_EQ(gSettings.LogFile, "kept.csv");
    }
}

TEST_F(SettingsFile, SpeedTestGoesRoundTheFileAndSetsTheMarginAndOlderFilesHaveNone) {
    gHardware.ProgDelay = 7;
    gSettings.SpeedTest = 400;
    WriteSettings();
    const std::string written = readFile("TOLMAK.INI");
    EXPECT_NE(written.find("\r\nLogFile=\r\nSpeedTest= 400 \r\nGpioPins="), std::string::npos)
        << written;
    gSettings.SpeedTest = -1;
    setProgrammerMargin(std::nullopt);
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.SpeedTest, 400);
    ASSERT_TRUE(programmerMargin());
    EXPECT_EQ(programmerMargin()->extraNs, 800u);
    EXPECT_EQ(programmerMargin()->percent, 100);
    EXPECT_EQ(programmerMargin()->floorPasses, 1u);

    // Files of 47, 48 and 49 lines were written before the line: it keeps its value (the
    // start-up's none), and the margin follows it back to ProgDelay's.
    const std::string file(kDefaultFile);
    for (const char* last : {"OscCal=", "LogFile=", "SpeedTest="}) {
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc)
            << file.substr(0, file.rfind(last));
        gSettings.SpeedTest = -1;
        setProgrammerMargin(marginForMeasuredStep(400));
        ASSERT_TRUE(ReadSettings()) << last;
        EXPECT_EQ(gSettings.SpeedTest, -1) << last;
        EXPECT_FALSE(programmerMargin()) << last;
    }

    // Only a number of 0 and more is a result.
    const struct {
        const char* line;
        int expected;
    } cases[] = {{"SpeedTest= 0 ", 0},   {"SpeedTest=1600", 1600}, {"SpeedTest=", -1},
                 {"SpeedTest=-5", -1},   {"SpeedTest=fast", -1},   {"SpeedTest=+200", -1},
                 {"SpeedTest=99999", -1}};
    for (const auto& c : cases) {
        std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc)
            << file.substr(0, file.rfind("SpeedTest=")) + c.line + "\r\n";
        gSettings.SpeedTest = 7;
        ASSERT_TRUE(ReadSettings()) << c.line;
        EXPECT_EQ(gSettings.SpeedTest, c.expected) << c.line;
        EXPECT_EQ(programmerMargin().has_value(), c.expected >= 0) << c.line;
    }
    setProgrammerMargin(std::nullopt);
    gSettings.SpeedTest = -1;
}

TEST_F(SettingsFile, ThePinMapIsTheLastLineKeptAsWrittenAndOlderFilesKeepTheirs) {
    gHardware.ProgDelay = 7;
    gSettings.GpioPins = "vdd=5:low,vpp=6,pgc=13,pgd=19,pgdin=26";
    WriteSettings();
    const std::string written = readFile("TOLMAK.INI");
    EXPECT_TRUE(
        written.ends_with("\r\nSpeedTest=\r\nGpioPins=vdd=5:low,vpp=6,pgc=13,pgd=19,pgdin=26\r\n"))
        << written;
    gSettings.GpioPins.clear();
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.GpioPins, "vdd=5:low,vpp=6,pgc=13,pgd=19,pgdin=26");

    // A file written before the line (50 lines) leaves the map as it was.
    const std::string older =
        std::string(kDefaultFile).substr(0, std::string(kDefaultFile).rfind("GpioPins="));
    std::ofstream(path("TOLMAK.INI"), std::ios::binary | std::ios::trunc) << older;
    gSettings.GpioPins = "vpp=1,pgc=2,pgd=3";
    ASSERT_TRUE(ReadSettings());
    EXPECT_EQ(gSettings.GpioPins, "vpp=1,pgc=2,pgd=3");
}

TEST(OscillatorCalibrationSyntax, TheRetlwWordOrItsByteInHexadecimal) {
    const struct {
        const char* text;
        int expected;  // -1: refused
    } cases[] = {{"3470", 0x3470}, {"34ff", 0x34FF}, {"0x3490", 0x3490}, {"3480h", 0x3480},
                 {"70", 0x3470},   {"7", 0x3407},    {"0x7F", 0x347F},   {"00", 0x3400},
                 {"3570", -1},     {"0470", -1},     {"347", -1},        {"34700", -1},
                 {"", -1},         {"0x", -1},       {"h", -1},          {"3G70", -1},
                 {"-70", -1},      {" 70", -1},      {"0x70h", -1}};
    for (const auto& c : cases) {
        const auto word = parseOscillatorCalibration(c.text);
        EXPECT_EQ(word ? *word : -1, c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(oscillatorCalibrationText(0x34A0), "34A0");
    EXPECT_EQ(oscillatorCalibrationText(0), "");
}

}  // namespace
}  // namespace tolmak::testing

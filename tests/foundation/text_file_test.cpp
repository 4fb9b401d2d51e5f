#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/own_path.h"
#include "program_folder.h"

namespace tolmak::testing {
namespace {

using TextFiles = ProgramFolder;

TEST_F(TextFiles, LinesEndInCrLfOrLfAlone) {
    std::ofstream(path("mixed.txt"), std::ios::binary) << "one\r\ntwo\nthree\r\r\nlast";
    auto lines = readTextLines(path("mixed.txt"));
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "three\r", "last"}));
    std::ofstream(path("cr.txt"), std::ios::binary) << "one\r\n;PIC16F84\r";
    EXPECT_EQ(*readTextLines(path("cr.txt")), (std::vector<std::string>{"one", ";PIC16F84"}));
}

TEST_F(TextFiles, NamesAreFoundWhateverTheirCase) {
    std::ofstream(path("blink.hex")) << "x";
    EXPECT_EQ(findExisting(path("BLINK.HEX")), path("blink.hex"));
    EXPECT_EQ(findExisting(path("Blink.Hex")), path("blink.hex"));
    EXPECT_FALSE(findExisting(path("BLINK.HE")));
    // An exact match wins over another spelling.
    std::ofstream(path("BLINK.HEX")) << "y";
    EXPECT_EQ(findExisting(path("BLINK.HEX")), path("BLINK.HEX"));
    EXPECT_EQ(writeTarget(path("Blink.hex")), path("BLINK.HEX"));
    EXPECT_EQ(writeTarget(path("new.hex")), path("new.hex"));
}

TEST_F(TextFiles, FoldersOfAPathAreFoundWhateverTheirCase) {
    std::filesystem::create_directories(path("Projects/pic"));
    std::ofstream(path("Projects/pic/blink.hex")) << "x";
    std::string upper = path("PROJECTS/PIC/BLINK.HEX").string();
    // The temporary folder itself is written as found, the rest upper-cased.
    EXPECT_EQ(findExisting(upper), path("Projects/pic/blink.hex"));
    EXPECT_EQ(findExisting(path("PROJECTS/PIC")), std::nullopt);  // a folder is not a file
    EXPECT_EQ(findExisting(path("PROJECTS/NONE/BLINK.HEX")), std::nullopt);
    EXPECT_EQ(writeTarget(path("PROJECTS/PIC/NEW.HEX")), path("Projects/pic/NEW.HEX"));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    EXPECT_EQ(findExisting("PROJECTS/./PIC/BLINK.HEX"),
              std::filesystem::path("Projects/./pic/blink.hex"));
    std::filesystem::current_path(before);
}

TEST_F(TextFiles, FailedReplaceKeepsTheOldFile) {
    std::ofstream(path("keep.txt")) << "old";
    {
        ReplacingWriter writer(path("keep.txt"));
        writer.writeLine("new");
        // destroyed without commit
    }
    EXPECT_EQ(readFile("keep.txt"), "old");
    ReplacingWriter writer(path("keep.txt"));
    writer.writeLine("new");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(readFile("keep.txt"), "new\r\n");
    ReplacingWriter nowhere(path("no-such-folder/x.txt"));
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.commit());
}

TEST(OwnPath, SettingsFileIsNamedAfterTheProgram) {
    EXPECT_EQ(settingsPathFor("/opt/pic/tolmak"), "/opt/pic/TOLMAK.INI");
    EXPECT_EQ(settingsPathFor("/opt/pic/Tolmak.exe"), "/opt/pic/TOLMAK.INI");
    EXPECT_EQ(settingsPathFor("/x/my.prog.bin"), "/x/MY.PROG.INI");
    EXPECT_EQ(cataloguePathFor("/opt/pic/tolmak"), "/opt/pic/DEVICE.INI");
    EXPECT_FALSE(ownExecutablePath().empty());
}

TEST(OwnPath, SettingsLieBesideThePortableProgramElseInTheUsersConfigFolder) {
    struct Case {
        bool portable;
        std::string xdg, home, expected;
    };
    const Case cases[] = {
        {true, "/x/cfg", "/home/ann", "/usr/bin/TOLMAK.INI"},
        {false, "/x/cfg", "/home/ann", "/x/cfg/tolmak/TOLMAK.INI"},
        {false, "", "/home/ann", "/home/ann/.config/tolmak/TOLMAK.INI"},
        {false, "relative/cfg", "/home/ann", "/home/ann/.config/tolmak/TOLMAK.INI"},
        {false, "", "", "/usr/bin/TOLMAK.INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settingsPathChoice("/usr/bin/tolmak", c.portable, c.xdg, c.home), c.expected)
            << c.xdg << " " << c.home;
    }
}

TEST_F(TextFiles, CatalogueBesideTheProgramComesBeforeTheInstalledOne) {
    const auto bin = path("bin");
    std::filesystem::create_directories(bin);
    const auto candidates = catalogueCandidatesFor(bin / "tolmak");
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], bin / "DEVICE.INI");
    EXPECT_EQ(candidates[1], installedDataFolder() / "DEVICE.INI");
    EXPECT_EQ(candidates[2], path("share/tolmak/DEVICE.INI"));
    if (std::filesystem::exists(candidates[1]))
        GTEST_SKIP() << "a catalogue is installed on this machine: " << candidates[1];
    // None there: the name beside the program, for the message. A moved installed tree is found;
    // a catalogue beside the program wins over it.
    EXPECT_EQ(cataloguePathFor(bin / "tolmak"), bin / "DEVICE.INI");
    std::filesystem::create_directories(path("share/tolmak"));
    std::ofstream(path("share/tolmak/DEVICE.INI")) << "x";
    EXPECT_EQ(cataloguePathFor(bin / "tolmak"), path("share/tolmak/DEVICE.INI"));
    std::ofstream(bin / "device.ini") << "x";
    EXPECT_EQ(cataloguePathFor(bin / "tolmak"), bin / "device.ini");
}

}  // namespace
}  // namespace tolmak::testing

// The program file named on the command line, opened as start-up opens it.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fullscreen/startup.h"
#include "image/hex_reader.h"
#include "main_screen_fixture.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"

namespace tolmak::testing {
namespace {

class CommandLineFileTest : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tolmak-command-line-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        MainScreenTest::TearDown();
    }
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// "Bad Hex file" stays; under it the cause, when the file could not be opened at all.
TEST_F(CommandLineFileTest, AFileThatCannotBeOpenedSaysWhyUnderBadHexFile) {
    std::ofstream("empty.hex").flush();
    std::ofstream("locked.hex") << ":00000001FF\r\n";
    std::filesystem::permissions("locked.hex", std::filesystem::perms::none);
    const bool rootReadsAnything = std::ifstream("locked.hex").good();
    const struct {
        const char* commandLine;
        const char* cause;
    } cases[] = {
        {"missing.hex", "missing.hex: No such file or directory"},
        {"nowhere/blink.hex", "nowhere/blink.hex: No such file or directory"},
        {"empty.hex", ""},  // it opened: its contents are what is wrong
        {"locked.hex", "locked.hex: Permission denied"},
    };
    for (const auto& c : cases) {
        if (std::string(c.commandLine) == "locked.hex" && rootReadsAnything) continue;
        resetBoxes();
        takeCommandLine(c.commandLine);
        press({"Escape"});  // the box waits for it
        OpenProgramFile(1);
        ASSERT_EQ(shownMessages().size(), 1u) << c.commandLine;
        EXPECT_EQ(shownMessages()[0].kind, kBoxError) << c.commandLine;
        EXPECT_EQ(shownMessages()[0].line2, "Bad Hex file") << c.commandLine;
        EXPECT_EQ(shownMessages()[0].line3, c.cause) << c.commandLine;
        EXPECT_EQ(shownMessages()[0].mode, kModeEscOnly) << c.commandLine;
    }
}

}  // namespace
}  // namespace tolmak::testing

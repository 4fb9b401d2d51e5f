#include "fullscreen/main_menu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fullscreen/buffer_views.h"
#include "fullscreen/view_state.h"
#include "main_screen_fixture.h"
#include "operations/device_commands.h"
#include "platform/keyboard_bios.h"
#include "shell_core/build_version.h"
#include "tui/keyboard.h"
#include "tui/menu.h"

namespace tolmak::testing {
namespace {

class MainMenuTest : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        BindKeys();
    }
    // The main loop until the posted keys are used up.
    static void runMainLoop() { EXPECT_THROW(MainLoop(), KeyScriptExhausted); }
    static const MenuItemRecord& item(int menu, int i) {
        return MenuBar.menus[static_cast<std::size_t>(menu)].items[static_cast<std::size_t>(i)];
    }
};

TEST_F(MainMenuTest, TheTableMakesTheMenusTheKeysAndThePanel) {
    // Every menu row of the table is a menu entry with its text and access letter.
    defineMainMenus();
    EXPECT_EQ(MenuBar.menus[1].title, "File");
    EXPECT_EQ(MenuBar.menus[2].title, "Settings");
    EXPECT_EQ(MenuBar.menus[1].itemCount, 15);
    EXPECT_EQ(MenuBar.menus[2].itemCount, 11);
    EXPECT_EQ(item(1, 3).key, "p");
    EXPECT_EQ(item(1, 4).key, "v");
    EXPECT_EQ(item(1, 8).key, "t");
    EXPECT_EQ(item(1, 11).text, "Detect Device");
    EXPECT_EQ(item(1, 11).key, "D");
    EXPECT_EQ(item(1, 15).key, "x");
    EXPECT_EQ(item(2, 8).text, "Save ");
    EXPECT_EQ(item(2, 9).text, "Test Lines");
    EXPECT_EQ(item(2, 9).key, "T");
    EXPECT_EQ(item(2, 10).text, "Calibration");
    EXPECT_EQ(item(2, 11).text, "Log File");
    EXPECT_EQ(item(2, 11).key, "L");
    EXPECT_EQ(item(2, 10).key, "C");
    // Each F key is bound once: F1 to F12, PgUp and PgDn four times each, four keypad arrows.
    std::multiset<int> scans;
    int bindings = 0;
    for (const MainCommand& c : mainCommands())
        for (const CommandKey& k : c.keys) {
            scans.insert(k.scanCode);
            ++bindings;
        }
    EXPECT_EQ(bindings, 12 + 8 + 4);
    for (int scan = kScanF1; scan <= kScanF10; ++scan) EXPECT_EQ(scans.count(scan), 1u) << scan;
    EXPECT_EQ(scans.count(kScanPageDown), 4u);
    EXPECT_EQ(scans.count(kScanPageUp), 4u);
}

TEST_F(MainMenuTest, DataEntriesFollowTheDevice) {
    useDevice(512, 0, kFamilyEprom12);
    defineMainMenus();
    for (int i : {3, 4, 8, 9}) EXPECT_EQ(item(1, i).state, 0) << i;
    for (int i : {1, 2, 6, 7, 10, 11, 13, 15}) EXPECT_EQ(item(1, i).state, 1) << i;
    EXPECT_FALSE(dataMenuEntriesEnabled());
    textFrontEnd().deviceMadeCurrent("PIC16F84", true, true);
    for (int i : {3, 4, 8, 9}) EXPECT_EQ(item(1, i).state, 1) << i;
    EXPECT_TRUE(dataMenuEntriesEnabled());
}

// F9 is drawn as usable for exactly the families whose parts the Erase command clears: the
// EEPROM family and every flash family, whatever their data memory.
TEST_F(MainMenuTest, TheEraseKeyIsUsableForEveryErasableFamilyOnly) {
    const MainCommand* erase = nullptr;
    for (const MainCommand& c : mainCommands())
        if (c.panelName == "Erase") erase = &c;
    ASSERT_NE(erase, nullptr);
    const struct {
        int family, dataBytes;
        bool usable;
    } cases[] = {{kFamilyEeprom14, 64, true},  {kFamilyEprom14, 0, false},
                 {kFamilyEprom12, 0, false},   {kFamilyUnsupported, 0, false},
                 {kFamilyFlash675, 128, true}, {kFamilyFlash628A, 128, true},
                 {kFamilyFlash88, 256, true},  {kFamilyFlash877A, 128, true},
                 {kFamilyFlash683, 256, true}};
    for (const auto& c : cases) {
        useDevice(1024, c.dataBytes, c.family);
        EXPECT_EQ(commandEnabled(*erase), c.usable) << "family " << c.family;
        // A key that is not usable does nothing when pressed.
        if (!c.usable) {
            EXPECT_EQ(runDeviceCommand(DeviceCommandId::Erase), OpResult::Unsupported);
        }
    }
}

TEST_F(MainMenuTest, MainScreenDrawsTitleViewsPanelsAndClock) {
    gDevice.Name = "PIC16F877A";
    gImage.ProgramMemory[0] = 0x2805;
    runMainLoop();
    EXPECT_EQ(text(1, 1, 16), "  File  Settings");
    EXPECT_EQ(ch(1, 23), kCharLightShade);
    EXPECT_EQ(ch(1, 56), kCharLightShade);
    EXPECT_EQ(text(1, 25, 30), "TOLMAK Programmer for PIC16Xxx");
    EXPECT_EQ(attr(1, 25), ColourAttribute(kBlack, kLightGrey));
    EXPECT_EQ(text(1, 60, 11), "PIC16F877A ");  // cut to ten characters
    EXPECT_EQ(attr(1, 60), ColourAttribute(kRed, kLightGrey));
    EXPECT_EQ(attr(25, 1), ColourAttribute(kWhite, kBlue));
    EXPECT_EQ(text(4, 5, 10), "0000: 2805");
    EXPECT_EQ(text(18, 6, 4), "00: ");
    EXPECT_EQ(text(3, 68, 7), " Fuses ");
    EXPECT_EQ(text(22, 65, 8), "F10 Exit");
    EXPECT_TRUE(clockRunning());
    EXPECT_EQ(clockSettings().column, 72);
    EXPECT_TRUE(keyEventsEnabled());
}

TEST_F(MainMenuTest, BoundPageKeysPageAndModifiedOnesDoNot) {
    press({"PageDown", "PageDown", "Down", "PageUp", "S-PageDown", "C-PageDown", "M-PageDown"});
    runMainLoop();
    EXPECT_EQ(gViews.ProgViewTop, 22);
    EXPECT_EQ(text(4, 5, 6), "00B0: ");
}

// Keys typed while the terminal is too small for the screen (marked hidden by the display) do
// nothing, except the one that ends the program.
TEST_F(MainMenuTest, KeysTypedWhileTheScreenIsHiddenDoNothingButExit) {
    const auto hidden = [](std::string_view name) {
        postTerminalKey(*terminalKeyNamed(name), true);
    };
    hidden("PageDown");
    hidden("PageDown");
    hidden("M-f");        // would open the File menu unseen
    press({"PageDown"});  // the screen is back: this one pages
    runMainLoop();
    EXPECT_EQ(gViews.ProgViewTop, 11);
    EXPECT_EQ(text(4, 5, 6), "0058: ") << row(4);
    EXPECT_EQ(row(3).find("Open Program"), std::string::npos) << row(3);

    // F10 still reaches the program (read here as a key word, with key events off); Shift and
    // Ctrl forms of it are the same key, as its binding takes them; nothing else comes through.
    DisableKeyEvents();
    for (const char* name : {"F4", "F10", "x", "Escape", "S-F10"}) hidden(name);
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 32; ++i)
        if (const auto word = readKeyWord()) words.push_back(*word);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0] >> 8, kScanF10);
    EXPECT_EQ(words[1] >> 8, 0x5D);  // Shift+F10
}

TEST_F(MainMenuTest, CapsLockIsSwitchedOffOnEveryPass) {
    int insert, caps, num, scroll;
    SetLockKeys(0, 1, 1, 0);
    runMainLoop();
    GetLockKeys(insert, caps, num, scroll);
    EXPECT_EQ(caps, 0);
    EXPECT_NE(num, 0);
}

TEST_F(MainMenuTest, MenuArrowsMoveInTheMenuAndDoNotPage) {
    // Alt+F, then the separate Down key four times (past the separator) to "Edit Program".
    press({"M-f", "Down", "Down", "Down", "Down", "Enter"});
    type("00A");
    press({"Tab"});
    type("0041");
    press({"Enter", "Escape"});
    runMainLoop();
    EXPECT_EQ(gViews.ProgViewTop, 0);
    EXPECT_EQ(gImage.ProgramMemory[0x00A], 0x0041);
    EXPECT_EQ(text(5, 5, 54), "0008: 3FFF 3FFF 0041 3FFF 3FFF 3FFF 3FFF 3FFF ..A.....");
}

TEST_F(MainMenuTest, AboutOpensOverTheScreenAndClosesOnEnter) {
    press({"M-f", "a"});
    runMainLoop();
    EXPECT_EQ(text(3, 38, 7), " About ");
    EXPECT_NE(row(5).find("Release 3.63 - January 2000"), std::string::npos) << row(5);
    EXPECT_EQ(attr(5, 27), ColourAttribute(kMagenta, kLightGrey));
    // The program's version and build under it, the lines --version gives.
    EXPECT_NE(row(7).find(programVersionLine()), std::string::npos) << row(7);
    EXPECT_NE(row(8).find(buildVersionLine()), std::string::npos) << row(8);
    EXPECT_NE(row(20).find("< OK >"), std::string::npos) << row(20);
    // A page key while it is open reaches the window, not its binding; Enter closes it and
    // the bound keys work again.
    press({"M-f", "a", "PageDown", "Enter", "PageDown"});
    runMainLoop();
    EXPECT_EQ(row(5).find("Release"), std::string::npos) << row(5);
    EXPECT_EQ(gViews.ProgViewTop, 11);
}

TEST_F(MainMenuTest, ClearReloadAndClearBufferCommands) {
    gImage.ProgramMemory[0] = 0x1234;
    gImage.DataMemory[0] = 0x12;
    gImage.ProgramTitle = "x.hex";
    gImage.DataPresent = true;
    gViews.ProgViewTop = 11;
    // Clear Buffer blanks the words but keeps the titles and DataPresent.
    dispatchMenuChoice(1, 10);
    EXPECT_EQ(gImage.ProgramMemory[0], 0x3FFF);
    EXPECT_EQ(gImage.ProgramTitle, "x.hex");
    EXPECT_TRUE(gImage.DataPresent);
    // F11 also resets the titles, DataPresent and the view positions.
    gImage.ProgramMemory[0] = 0x1234;
    ClearCommand();
    EXPECT_EQ(gImage.ProgramMemory[0], 0x3FFF);
    EXPECT_EQ(gImage.ProgramTitle, "Program Data");
    EXPECT_FALSE(gImage.DataPresent);
    EXPECT_EQ(gViews.ProgViewTop, 0);
    // F12 without a remembered file does nothing.
    gSettings.LastUsedProgFile = "";
    ReloadCommand();
    EXPECT_TRUE(shownMessages().empty());
    // Separators and titles have no command.
    dispatchMenuChoice(1, 5);
    dispatchMenuChoice(1, 0);
    dispatchMenuChoice(3, 1);
}

// F1 on a misspelled name leaves an unsaved image (one just read from a chip) as it was: the
// words, the title and the checksum on the screen stay, and the box waits until Esc closes it.
TEST_F(MainMenuTest, OpeningAMisspelledProgramFileKeepsTheImageOnTheScreen) {
    // Everything below the menu bar and its clock.
    const auto screen = [] {
        std::string all;
        for (int r = 2; r <= 25; ++r) all += screenRow(r) + "\n";
        return all;
    };
    gSettings.OpenFileType = 1;  // the name is typed
    for (int w = 0; w < 8; ++w) gImage.ProgramMemory[w] = static_cast<std::uint16_t>(0x2800 + w);
    const MemoryImage before = gImage;
    runMainLoop();
    const std::string drawn = screen();
    const unsigned checksum = Checksum;
    ASSERT_EQ(text(4, 5, 45), "0000: 2800 2801 2802 2803 2804 2805 2806 2807") << drawn;

    press({"F1"});
    type("blnik.hex");
    press({"Enter"});
    runMainLoop();  // the keys run out while the box waits
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].line2, "Bad Hex file");
    EXPECT_EQ(shownMessages()[0].mode, kModeEscOnly);
    EXPECT_NE(screen().find("Bad Hex file"), std::string::npos) << "the box is still up";

    press({"Escape"});
    runMainLoop();
    EXPECT_EQ(screen(), drawn);
    EXPECT_EQ(gImage.ProgramMemory, before.ProgramMemory);
    EXPECT_EQ(gImage.ProgramTitle, "Program Data");
    EXPECT_EQ(Checksum, checksum);
    EXPECT_EQ(gSettings.LastUsedProgFile, "") << "F12 reloads no file that was never loaded";
}

// F12 reloads the remembered file only when the whole of it is good: a file that has gone bad since
// leaves the image it loaded before, its title included, and the box waits for Esc.
TEST_F(MainMenuTest, ReloadingAFileThatHasGoneBadKeepsTheImage) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolmak-reload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& text) {
        std::ofstream(folder / "board.hex", std::ios::binary | std::ios::trunc) << text;
    };
    gSettings.LastUsedProgFile = (folder / "board").string();
    gSettings.ProgramExtension = "hex";
    write(":02000000552A7F\r\n:02400E00F13F80\r\n:00000001FF\r\n");
    ReloadCommand();
    ASSERT_EQ(gImage.ProgramMemory[0], 0x2A55);
    const std::string title = gImage.ProgramTitle;

    write(":020000001111DC\r\n:02000200cd34fb\r\n:00000001FF\r\n");
    resetBoxes();
    press({"Escape"});
    ReloadCommand();
    EXPECT_EQ(gImage.ProgramMemory[0], 0x2A55);
    EXPECT_EQ(gImage.ConfigWord, 0x3FF1);
    EXPECT_EQ(gImage.ProgramTitle, title);
    ASSERT_EQ(shownMessages().size(), 2u);
    EXPECT_EQ(shownMessages()[0].line2, "Reloading Program File");
    EXPECT_EQ(shownMessages()[1].line2, "Bad Hex file");
    EXPECT_EQ(shownMessages()[1].mode, kModeEscOnly);
    std::filesystem::remove_all(folder);
}

// Detect Device checks the programmer first, as a device command does: without a port it
// stops at the hardware fault (Esc closes it) and the device stays.
TEST_F(MainMenuTest, DetectDeviceChecksTheProgrammerFirst) {
    gDevice.Name = "PIC16F84";
    press({"Escape"});
    dispatchMenuChoice(1, 11);
    ASSERT_FALSE(shownMessages().empty());
    EXPECT_EQ(shownMessages().back().line1, "Hardware Fault");
    EXPECT_EQ(gDevice.Name, "PIC16F84");
    EXPECT_TRUE(keyEventsEnabled());
}

}  // namespace
}  // namespace tolmak::testing

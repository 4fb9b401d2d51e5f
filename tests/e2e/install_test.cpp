// make install of a build of its own into a staged prefix, the installed program run (full
// screen and batch), make uninstall. The build is the test's own, so that its prefix can differ
// from the default without reconfiguring the build the other tests use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "session.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

const char* const kInstalled[] = {"bin/tolmak",
                                  "bin/reorder",
                                  "bin/vestra",
                                  "share/tolmak/DEVICE.INI",
                                  "share/man/man1/tolmak.1",
                                  "share/man/man1/reorder.1",
                                  "share/man/man1/vestra.1",
                                  "share/bash-completion/completions/tolmak"};

// A device that only the catalogue planted in the compiled-in folder lists.
constexpr const char* kMarkerDevice = "PIC16F84MARK";

std::string make(const std::string& target, const fs::path& build, const fs::path& prefix,
                 const fs::path& stage) {
    return "make -s -C " + shellQuote(TOLMAK_SOURCE_DIR) + " " + target +
           " BUILD=" + shellQuote(build.string()) + " PREFIX=" + shellQuote(prefix.string()) +
           " DESTDIR=" + shellQuote(stage.string()) + " JOBS=2";
}

// The program in batch mode with the simulated programmer and the given HOME and
// XDG_CONFIG_HOME; its exit status and standard error.
CommandResult batch(const fs::path& program, const std::string& arguments, const fs::path& home,
                    const std::string& xdg) {
    return runCommand("env TOLMAK_LPT1=sim HOME=" + shellQuote(home.string()) +
                      " XDG_CONFIG_HOME=" + shellQuote(xdg) + " " + shellQuote(program.string()) +
                      " " + arguments + " 2>&1 </dev/null");
}

TEST(Install, TheInstalledProgramUsesItsPrefixAndKeepsSettingsInTheUsersFolder) {
    TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here");
    // A build of its own, minutes of two cores: never beside another suite's on this host.
    const HostLock hostLock;
    Session s("install");
    const fs::path build = s.folder() / "build", stage = s.folder() / "stage";
    const fs::path prefix = s.folder() / "prefix";
    const auto installed = runCommand(make("install", build, prefix, stage));
    ASSERT_EQ(installed.status, 0) << installed.output;
    const fs::path staged = stage / prefix.relative_path();
    const fs::path program = staged / "bin/tolmak";
    for (const char* name : kInstalled) EXPECT_TRUE(fs::is_regular_file(staged / name)) << name;
    if (runCommand("command -v man").status == 0) {
        for (const char* page : {"tolmak.1", "reorder.1", "vestra.1"}) {
            const auto manual = runCommand(
                "man --warnings -l " + (staged / "share/man/man1" / page).string() + " >/dev/null");
            EXPECT_EQ(manual.output, "") << page;
        }
    }

    // The prefix given to make install is compiled in, and the default is not.
    const std::string dataFolder = (prefix / "share/tolmak").string();
    EXPECT_EQ(runCommand("grep -q -F " + shellQuote(dataFolder) + " " + program.string()).status,
              0);
    EXPECT_NE(runCommand("grep -q -F /usr/local/share/tolmak " + program.string()).status, 0);
    // A catalogue in PREFIX/share/tolmak, where an install without DESTDIR puts it, wins over
    // the staged tree's share/tolmak beside the program's folder (and over any stale copy
    // elsewhere).
    const fs::path home = s.folder() / "home";
    fs::create_directories(home);
    fs::create_directories(prefix / "share/tolmak");
    writeFile(prefix / "share/tolmak/DEVICE.INI",
              readFile(staged / "share/tolmak/DEVICE.INI") + std::string(kMarkerDevice) +
                  "    1024   64   1    7   18      0   22   0    0   1\r\n");
    const auto listed = batch(program, "--list-devices", home, "");
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find(kMarkerDevice), std::string::npos) << listed.output;
    fs::remove_all(prefix);
    // Moved or staged, the tree still finds its own catalogue.
    EXPECT_EQ(batch(program, "--list-devices", home, "").output.find(kMarkerDevice),
              std::string::npos);

    // The installed program keeps its settings in the user's configuration folder, run by root
    // or not, although its own folder is writable here.
    fs::permissions(staged / "bin", fs::perms::owner_write, fs::perm_options::add);
    s.environment["HOME"] = home.string();
    s.environment["XDG_CONFIG_HOME"] = "";
    ASSERT_TRUE(s.start("", program.string())) << s.dump();
    // The catalogue is found: the device of the settings is made current and named on the top
    // line, or (without a main screen) the program ends by itself instead of waiting on the
    // "File DEVICE.INI is mising" box.
    ASSERT_TRUE(s.waitUntil([&] {
        return s.contains("PIC16C84", 1) || s.contains("program status") ||
               s.contains("DEVICE.INI");
    })) << s.dump();
    EXPECT_FALSE(s.contains("DEVICE.INI is mising")) << s.dump();
    const fs::path settings = home / ".config/tolmak/TOLMAK.INI";
    const std::string lastLine = ";For automatic adjustment turn AutoAdjustment=On.";
    ASSERT_TRUE(s.waitUntil([&] {
        return fs::is_regular_file(settings) &&
               readFile(settings).find(lastLine) != std::string::npos;
    })) << s.dump();
    EXPECT_FALSE(fs::exists(staged / "bin/TOLMAK.INI"));

    // An absolute XDG_CONFIG_HOME takes the settings instead.
    const fs::path xdg = s.folder() / "xdg";
    fs::create_directories(xdg);
    Session second("install-xdg");
    second.environment["HOME"] = home.string();
    second.environment["XDG_CONFIG_HOME"] = xdg.string();
    ASSERT_TRUE(second.start("", program.string())) << second.dump();
    EXPECT_TRUE(second.waitUntil([&] { return fs::is_regular_file(xdg / "tolmak/TOLMAK.INI"); }))
        << second.dump();

    // Batch mode reads the same file: wiring that puts the data line on another status bit
    // fails the hardware check. It creates no configuration folder of its own.
    std::string wired = readFile(settings);
    const std::string dataIn = "DataIn= 64 ";
    ASSERT_NE(wired.find(dataIn), std::string::npos) << wired;
    wired.replace(wired.find(dataIn), dataIn.size(), "DataIn= 32 ");
    const fs::path batchConfig = s.folder() / "batch-config";
    fs::create_directories(batchConfig / "tolmak");
    writeFile(batchConfig / "tolmak/TOLMAK.INI", wired);
    const auto miswired = batch(program, "--blank-check", home, batchConfig.string());
    EXPECT_EQ(miswired.status, 3) << miswired.output;
    EXPECT_NE(miswired.output.find("Hardware Fault"), std::string::npos) << miswired.output;
    const fs::path unused = s.folder() / "unused-config";
    const auto blank = batch(program, "--blank-check", home, unused.string());
    EXPECT_EQ(blank.status, 0) << blank.output;
    EXPECT_FALSE(fs::exists(unused));

    // Without a terminal the full-screen program says so and ends.
    const auto headless =
        runCommand("{ " + shellQuote(program.string()) + " </dev/null >/dev/null; }");
    EXPECT_EQ(headless.status, 1);
    EXPECT_EQ(headless.output.rfind("tolmak: ", 0), 0u) << headless.output;

    // Uninstall removes what install put there, and the settings file that earlier installed
    // programs wrote beside themselves.
    s.stop();
    second.stop();
    writeFile(staged / "bin/TOLMAK.INI", "[TOLMAK]\r\n");
    const auto removed = runCommand(make("uninstall", build, prefix, stage));
    ASSERT_EQ(removed.status, 0) << removed.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(staged))
        if (!entry.is_directory()) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_FALSE(fs::exists(staged / "share/tolmak"));
}

}  // namespace
}  // namespace tolmak::e2e

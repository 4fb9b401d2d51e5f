// make install into a staged prefix, the installed program run once, make uninstall.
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
                                  "share/man/man1/vestra.1"};

std::string make(const std::string& target, const fs::path& stage) {
    return "make -s -C " + shellQuote(TOLMAK_SOURCE_DIR) + " " + target +
           " BUILD=" + shellQuote(TOLMAK_BINARY_DIR) + " PREFIX=" + shellQuote(TOLMAK_PREFIX) +
           " DESTDIR=" + shellQuote(stage.string()) + " JOBS=2";
}

TEST(Install, InstalledProgramFindsItsCatalogueAndKeepsSettingsInTheUsersFolder) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux cannot run here";
    Session s("install");
    const fs::path stage = s.folder() / "stage";
    const auto installed = runCommand(make("install", stage));
    ASSERT_EQ(installed.status, 0) << installed.output;
    const fs::path prefix = stage / fs::path(TOLMAK_PREFIX).relative_path();
    for (const char* name : kInstalled) EXPECT_TRUE(fs::is_regular_file(prefix / name)) << name;
    if (runCommand("command -v man").status == 0) {
        for (const char* page : {"tolmak.1", "reorder.1", "vestra.1"}) {
            const auto manual = runCommand(
                "man --warnings -l " + (prefix / "share/man/man1" / page).string() + " >/dev/null");
            EXPECT_EQ(manual.output, "") << page;
        }
    }

    // The installed program's folder is not writable for its user: as root the program runs as
    // nobody, otherwise the folder loses its write permission.
    const fs::path home = s.folder() / "home";
    fs::create_directories(home);
    if (geteuid() == 0) {
        ASSERT_EQ(runCommand("chown -R 65534:65534 " + home.string()).status, 0);
        s.wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    } else {
        fs::permissions(prefix / "bin", fs::perms::owner_write, fs::perm_options::remove);
    }
    s.environment["HOME"] = home.string();
    s.environment["XDG_CONFIG_HOME"] = "";
    ASSERT_TRUE(s.start("", (prefix / "bin/tolmak").string())) << s.dump();
    // The catalogue is found: the device of the settings is made current and named on the top
    // line, or (without a main screen) the program ends by itself instead of waiting on the
    // "File DEVICE.INI is mising" box.
    ASSERT_TRUE(s.waitUntil([&] {
        return s.contains("PIC16C84", 1) || s.contains("program status") ||
               s.contains("DEVICE.INI");
    })) << s.dump();
    EXPECT_FALSE(s.contains("DEVICE.INI is mising")) << s.dump();
    const fs::path settings = home / ".config/tolmak/TOLMAK.INI";
    EXPECT_TRUE(s.waitUntil([&] { return fs::is_regular_file(settings); })) << s.dump();
    EXPECT_FALSE(fs::exists(prefix / "bin/TOLMAK.INI"));

    // An absolute XDG_CONFIG_HOME takes the settings instead.
    const fs::path xdg = s.folder() / "xdg";
    fs::create_directories(xdg);
    if (geteuid() == 0) {
        ASSERT_EQ(runCommand("chown 65534:65534 " + xdg.string()).status, 0);
    }
    Session second("install-xdg");
    second.wrapper = s.wrapper;
    second.environment["HOME"] = home.string();
    second.environment["XDG_CONFIG_HOME"] = xdg.string();
    ASSERT_TRUE(second.start("", (prefix / "bin/tolmak").string())) << second.dump();
    EXPECT_TRUE(second.waitUntil([&] { return fs::is_regular_file(xdg / "tolmak/TOLMAK.INI"); }))
        << second.dump();

    // Without a terminal the full-screen program says so and ends.
    const auto headless = runCommand("{ " + shellQuote((prefix / "bin/tolmak").string()) +
                                     " </dev/null >/dev/null; }");
    EXPECT_EQ(headless.status, 1);
    EXPECT_EQ(headless.output.rfind("tolmak: ", 0), 0u) << headless.output;

    fs::permissions(prefix / "bin", fs::perms::owner_write, fs::perm_options::add);
    const auto removed = runCommand(make("uninstall", stage));
    ASSERT_EQ(removed.status, 0) << removed.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory()) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_FALSE(fs::exists(prefix / "share/tolmak"));
}

}  // namespace
}  // namespace tolmak::e2e

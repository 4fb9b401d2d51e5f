// The Debian package of `make deb`, as cpack made it from this build: its files and dependencies,
// lintian's verdict, and one install with dpkg, a run of the installed program, and removal. The
// bash completion it carries offers the options `tolmak --help` lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "session.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

const fs::path kPrefix = TOLMAK_PREFIX;
const char* const kPackaged[] = {"bin/tolmak",
                                 "bin/reorder",
                                 "bin/vestra",
                                 "share/tolmak/DEVICE.INI",
                                 "share/man/man1/tolmak.1.gz",
                                 "share/man/man1/reorder.1.gz",
                                 "share/man/man1/vestra.1.gz",
                                 "share/bash-completion/completions/tolmak",
                                 "share/doc/tolmak/copyright"};

std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// The long options that `tolmak --help` names.
std::set<std::string> helpOptions(const std::string& program) {
    const auto help = runCommand(shellQuote(program) + " --help | grep -o -- '--[a-z][a-z-]*'");
    return wordsOf(help.output);
}

// What the completion offers for the words typed so far (the last one being completed), run in
// the folder.
std::set<std::string> completed(const std::string& completion, const std::string& program,
                                const std::string& words, const fs::path& folder) {
    const std::string script = "source " + shellQuote(completion) + "; COMP_WORDS=(" +
                               shellQuote(program) + " " + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tolmak;"
                               " printf '%s\\n' \"${COMPREPLY[@]}\"";
    return wordsOf(
        runCommand("cd " + shellQuote(folder.string()) + " && bash -c " + shellQuote(script))
            .output);
}

fs::path builtPackage() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DEB_DIR, ec))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

TEST(BashCompletion, OffersTheOptionsOfHelpAndTheValuesThatFollowThem) {
    const fs::path folder =
        fs::temp_directory_path() / ("tolmak-completion-" + std::to_string(getpid()));
    fs::create_directories(folder);
    writeFile(folder / "blink.hex", ":00000001FF\n");
    const std::set<std::string> options = helpOptions(TOLMAK_PATH);
    ASSERT_TRUE(options.contains("--program")) << "no options in --help";
    EXPECT_EQ(completed(COMPLETION_PATH, TOLMAK_PATH, "--", folder), options);
    EXPECT_EQ(completed(COMPLETION_PATH, TOLMAK_PATH, "--bl", folder),
              std::set<std::string>{"--blank-check"});

    const auto devices = completed(COMPLETION_PATH, TOLMAK_PATH, "--device PIC16F8", folder);
    EXPECT_TRUE(devices.contains("PIC16F84A")) << devices.size();
    EXPECT_FALSE(devices.contains("PIC12C508"));
    EXPECT_EQ(completed(COMPLETION_PATH, TOLMAK_PATH, "--hextype ''", folder),
              (std::set<std::string>{"8", "16"}));
    // The program takes device names in either case; the simulated programmer with a part in
    // its socket, and its options after a comma.
    EXPECT_TRUE(
        completed(COMPLETION_PATH, TOLMAK_PATH, "--device pic16f8", folder).contains("pic16f84a"));
    const struct {
        const char* typed;
        const char* offered;
    } ports[] = {{"''", "sim"},
                 {"''", "sim,virtual"},
                 {"sim:PIC12F6", "sim:PIC12F675"},
                 {"sim:pic12f6", "sim:pic12f675"},
                 {"sim:PIC12F675,vi", "sim:PIC12F675,virtual"},
                 {"sim,em", "sim,empty"}};
    for (const auto& p : ports) {
        EXPECT_TRUE(
            completed(COMPLETION_PATH, TOLMAK_PATH, std::string("--port ") + p.typed, folder)
                .contains(p.offered))
            << p.typed << " -> " << p.offered;
    }
    // A size is no file: the folder's HEX file is not offered for it.
    EXPECT_EQ(completed(COMPLETION_PATH, TOLMAK_PATH, "--trace-limit ''", folder),
              (std::set<std::string>{"64M", "0"}));
    // After every option that takes a value the completion offers values, never options.
    const auto withValues = runCommand(shellQuote(TOLMAK_PATH) +
                                       " --help | grep -oE -- '--[a-z-]+ [A-Za-z0-9|:/]+'"
                                       " | grep -v ' Needs' | cut -d' ' -f1");
    for (const std::string& option : wordsOf(withValues.output)) {
        SCOPED_TRACE(option);
        for (const std::string& offered :
             completed(COMPLETION_PATH, TOLMAK_PATH, option + " ''", folder))
            EXPECT_FALSE(offered.starts_with("-")) << offered;
    }
    EXPECT_EQ(completed(COMPLETION_PATH, TOLMAK_PATH, "--program bl", folder),
              std::set<std::string>{"blink.hex"});
    fs::remove_all(folder);
}

TEST(DebPackage, HoldsTheProgramsAndDependsOnTheLibrariesTheyLink) {
    const fs::path deb = builtPackage();
    ASSERT_FALSE(deb.empty()) << "cpack made no package in " << DEB_DIR;
    TOLMAK_REQUIRE(runCommand("command -v dpkg-deb").status == 0, "dpkg-deb is missing");
    const std::string contents = runCommand("dpkg-deb -c " + shellQuote(deb.string())).output;
    for (const char* name : kPackaged) {
        const std::string path = "." + (kPrefix / name).string();
        EXPECT_NE(contents.find(" " + path + "\n"), std::string::npos) << path << "\n" << contents;
    }
    // The package's version is the one the program it holds names in --version (its first line),
    // above the release line.
    const std::string version =
        runCommand("dpkg-deb -f " + shellQuote(deb.string()) + " Version").output;
    const std::string named = runCommand(shellQuote(TOLMAK_PATH) + " --version").output;
    EXPECT_EQ(named.substr(0, named.find('\n') + 1), "TOLMAK " + version) << named;
    EXPECT_NE(named.find("\nRelease 3.63 - January 2000\n"), std::string::npos) << named;
    const std::string depends =
        runCommand("dpkg-deb -f " + shellQuote(deb.string()) + " Depends").output;
    for (const char* library : {"libncursesw6", "libgpiod2", "libstdc++6", "libc6"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    TOLMAK_REQUIRE(runCommand("command -v lintian").status == 0, "lintian is missing");
    // A package built for another prefix than /usr lies in /usr/local, which Debian's layout
    // forbids; everything else must pass.
    const std::string outsideUsr =
        kPrefix == "/usr"
            ? ""
            : " --suppress-tags dir-in-usr-local,file-in-usr-local,no-copyright-file,no-changelog";
    const auto lint = runCommand("lintian" + outsideUsr + " " + shellQuote(deb.string()));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output.find("\nE: "), std::string::npos) << lint.output;
}

// dpkg with its arguments, waiting while another dpkg or apt holds the package database.
CommandResult dpkg(const std::string& arguments) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        const auto result = runCommand("dpkg " + arguments);
        if (result.status == 0 || result.output.find("lock") == std::string::npos ||
            std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// Removes the package however the test ends.
struct Installed {
    ~Installed() { dpkg("-r tolmak"); }
};

TEST(DebPackage, InstallsWithDpkgRunsAndRemovesCleanly) {
    TOLMAK_REQUIRE(geteuid() == 0, "dpkg -i needs root");
    TOLMAK_REQUIRE(runCommand("command -v dpkg").status == 0, "dpkg is missing");
    // The package goes into this machine's /usr: one suite at a time on a host.
    const HostLock hostLock;
    TOLMAK_REQUIRE(runCommand("dpkg -s tolmak").status != 0,
                   "a tolmak package is installed on this machine; the test would remove it");
    for (const char* name : kPackaged) {
        TOLMAK_REQUIRE(!fs::exists(kPrefix / name),
                       (kPrefix / name) << " exists (make install?); dpkg would replace it");
    }
    const fs::path deb = builtPackage();
    ASSERT_FALSE(deb.empty()) << "cpack made no package in " << DEB_DIR;

    const auto install = dpkg("-i " + shellQuote(deb.string()));
    Installed guard;
    ASSERT_EQ(install.status, 0) << install.output;
    const std::string program = (kPrefix / "bin/tolmak").string();
    const auto version = runCommand(program + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_NE(version.output.find("Release 3.63"), std::string::npos) << version.output;
    // The installed program finds the catalogue the package put in place.
    const auto devices = runCommand(program + " --list-devices");
    EXPECT_EQ(devices.status, 0) << devices.output;
    EXPECT_NE(devices.output.find("PIC16F84A\n"), std::string::npos) << devices.output;

    const auto removed = dpkg("-r tolmak");
    EXPECT_EQ(removed.status, 0) << removed.output;
    for (const char* name : kPackaged) EXPECT_FALSE(fs::exists(kPrefix / name)) << name;
}

}  // namespace
}  // namespace tolmak::e2e

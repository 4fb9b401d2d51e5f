#include "platform/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>

#include "image/hex_writer.h"
#include "platform/exit_hooks.h"
#include "platform/failure.h"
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

// A line may be as long as kLongestTextLine and a file hold kMostTextLines lines; beyond either
// the file is not read, and the reader never holds more than the limit.
TEST_F(TextFiles, LinesAndFilesAreReadWithinTheirBounds) {
    const std::string longest(kLongestTextLine, 'x');
    struct Case {
        std::string text;
        TextProblem problem;
    } cases[] = {
        {"one\r\n" + longest + "\r\nlast", TextProblem::None},
        {"one\r\n" + longest + "\n", TextProblem::None},
        {"one\r\n" + longest + "y\r\nlast", TextProblem::LineTooLong},
        {longest + "yy", TextProblem::LineTooLong},
        {std::string(kMostTextLines, '\n'), TextProblem::None},
        {std::string(kMostTextLines + 1, '\n'), TextProblem::TooManyLines},
    };
    for (const Case& c : cases) {
        std::ofstream(path("bounded.txt"), std::ios::binary | std::ios::trunc) << c.text;
        TextProblem problem = TextProblem::NotOpened;
        const auto lines = readTextLines(path("bounded.txt"), &problem);
        EXPECT_EQ(problem, c.problem) << c.text.size();
        EXPECT_EQ(lines.has_value(), c.problem == TextProblem::None) << c.text.size();
    }
    TextProblem missing = TextProblem::None;
    EXPECT_FALSE(readTextLines(path("none.txt"), &missing));
    EXPECT_EQ(missing, TextProblem::NotOpened);

    // A reader that met a line too long reads nothing more.
    std::ofstream(path("bounded.txt"), std::ios::binary | std::ios::trunc)
        << "one\n"
        << longest << "y\nthree\n";
    TextReader reader;
    ASSERT_TRUE(reader.open(path("bounded.txt")));
    EXPECT_EQ(reader.readLine(), "one");
    EXPECT_FALSE(reader.readLine());
    EXPECT_TRUE(reader.lineTooLong());
    EXPECT_FALSE(reader.readLine());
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

namespace fs = std::filesystem;

// The names in a folder with their kinds, to show what a write changed or left behind.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto type = fs::symlink_status(entry.path()).type();
        names.insert(entry.path().filename().string() + "#" +
                     std::to_string(static_cast<int>(type)));
    }
    return names;
}

bool hasTemporaryFile(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".~") != std::string::npos) return true;
    }
    return false;
}

// A device node like /dev/null; where the test may not make one, a link to /dev/null itself,
// which such a user could not replace even if the writer tried.
void makeDevice(const fs::path& name) {
    if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        fs::create_symlink("/dev/null", name);
    }
}

TEST_F(TextFiles, AWriterDestroyedWithoutCommitKeepsTheOldFile) {
    std::ofstream(path("keep.txt")) << "old";
    {
        ReplacingWriter writer(path("keep.txt"));
        writer.writeLine("new");
        EXPECT_TRUE(hasTemporaryFile(folder_));
    }
    EXPECT_EQ(readFile("keep.txt"), "old");
    EXPECT_FALSE(hasTemporaryFile(folder_));
    ReplacingWriter writer(path("keep.txt"));
    writer.writeLine("new");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(readFile("keep.txt"), "new\r\n");
}

// Every writer of the program goes through the one helper, and each kind of target gets the
// same answer from each: the file a link leads to is replaced and the links stay; what is not a
// regular file, or is read-only (for root too), is refused with its reason and left as it was.
TEST_F(TextFiles, EveryWriterTreatsEveryKindOfTargetAlike) {
    struct Writer {
        const char* name;
        // Writes the file; empty when written, else the reason the user is shown.
        std::function<std::string(const fs::path&)> write;
    };
    const Writer writers[] = {
        {"helper",
         [](const fs::path& p) {
             const WriteOutcome out = replaceFileContents(p, "new\r\n");
             return out ? std::string() : out.failure.reason;
         }},
        {"settings",
         [](const fs::path& p) {
             gShell.SettingsPath = p;
             gSettings.SaveOnExit = 1;
             try {
                 WriteSettings();
                 return std::string();
             } catch (const Failure& f) {
                 return std::string(f.what());
             }
         }},
        {"hex",
         [](const fs::path& p) {
             std::vector<BoxText> messages;
             if (WriteHexFile(p.string(), false, messages)) return std::string();
             return messages.empty() ? std::string("no box") : messages.back().line2;
         }},
    };
    struct Kind {
        const char* name;
        std::function<void(const fs::path& dir)> make;
        std::string given;               // the name handed to the writer
        std::string written;             // the file that must then hold the new text
        std::vector<std::string> links;  // names that must still be links
        std::string reason;              // why the write is refused
    };
    const Kind kinds[] = {
        {"new file", [](const fs::path&) {}, "f", "f", {}, ""},
        {"link",
         [](const fs::path& d) {
             std::ofstream(d / "real") << "old";
             fs::create_symlink("real", d / "link");
         },
         "link",
         "real",
         {"link"},
         ""},
        {"link to a link into another folder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             std::ofstream(d / "sub" / "real") << "old";
             fs::create_symlink(d / "sub" / "real", d / "first");
             fs::create_symlink("first", d / "link");
         },
         "link",
         "sub/real",
         {"link", "first"},
         ""},
        {"link to no file yet",
         [](const fs::path& d) { fs::create_symlink("absent", d / "link"); },
         "link",
         "absent",
         {"link"},
         ""},
        {"link loop",
         [](const fs::path& d) {
             fs::create_symlink("b", d / "a");
             fs::create_symlink("a", d / "b");
         },
         "a",
         "",
         {"a", "b"},
         "Too many levels of symbolic links"},
        {"folder",
         [](const fs::path& d) { fs::create_directory(d / "f"); },
         "f",
         "",
         {},
         "Is a directory"},
        {"FIFO",
         [](const fs::path& d) { ::mkfifo((d / "f").c_str(), 0644); },
         "f",
         "",
         {},
         "Is a FIFO, not a regular file"},
        {"device",
         [](const fs::path& d) { makeDevice(d / "f"); },
         "f",
         "",
         {},
         "Is a device, not a regular file"},
        {"read-only file",
         [](const fs::path& d) {
             std::ofstream(d / "f") << "old";
             fs::permissions(d / "f", fs::perms::owner_read | fs::perms::others_read);
         },
         "f",
         "",
         {},
         "Is read-only"},
        {"missing folder", [](const fs::path&) {}, "none/f", "", {}, "No such file or directory"},
    };
    int n = 0;
    for (const Writer& w : writers) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(w.name) + ", " + k.name);
            const fs::path dir = path("case" + std::to_string(n++));
            fs::create_directory(dir);
            k.make(dir);
            const auto before = entries(dir);
            const std::string shown = w.write(dir / k.given);
            EXPECT_FALSE(hasTemporaryFile(dir));
            for (const std::string& link : k.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
            if (k.reason.empty()) {
                EXPECT_EQ(shown, "");
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / k.written)));
                std::ifstream in(dir / k.written, std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(in), {}};
                EXPECT_FALSE(text.empty() || text == "old") << text;
            } else {
                EXPECT_TRUE(shown.ends_with(k.reason)) << shown;
                EXPECT_EQ(entries(dir), before);
                if (fs::is_regular_file(fs::symlink_status(dir / k.given))) {
                    std::ifstream in(dir / k.given, std::ios::binary);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
                }
            }
        }
    }
}

TEST_F(TextFiles, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheUsualOnes) {
    std::ofstream(path("private.txt")) << "old";
    fs::permissions(path("private.txt"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_TRUE(replaceFileContents(path("private.txt"), "new"));
    EXPECT_EQ(fs::status(path("private.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(replaceFileContents(path("new.txt"), "new"));
    EXPECT_EQ(static_cast<mode_t>(fs::status(path("new.txt")).permissions()), 0666 & ~mask);
}

// Runs the body in a child process and gives its exit code; 99 when it was ended otherwise.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Makes the folder a full disk for the calling (child) process: a small file system of its own
// where this process may mount one, filled up after the old file was written; else a limit of
// 0 bytes on the files it writes, with SIGXFSZ ignored so that a write fails with EFBIG.
void fillDisk(const fs::path& folder, const std::function<void()>& writeOldFiles) {
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    writeOldFiles();
    if (mounted) {
        const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const char block[512] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
    } else {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
}

// On a full disk the write fails, whether the text is caught by the write or only by the flush
// of the buffer at the end, and the old file stays whole.
TEST_F(TextFiles, AFullDiskKeepsTheOldFileAndLeavesNothingBehind) {
    const fs::path dir = folder_;
    for (const std::size_t size : {std::size_t{100}, std::size_t{100000}}) {
        const int code = inChild([&] {
            fillDisk(dir, [&] { std::ofstream(dir / "keep.txt") << "old"; });
            const WriteOutcome out = replaceFileContents(dir / "keep.txt", std::string(size, 'x'));
            if (out) return 1;
            if (out.failure.error != ENOSPC && out.failure.error != EFBIG) return 2;
            std::ifstream in(dir / "keep.txt");
            if (std::string(std::istreambuf_iterator<char>(in), {}) != "old") return 3;
            if (hasTemporaryFile(dir)) return 4;
            return 0;
        });
        EXPECT_EQ(code, 0) << size << " bytes";
    }
}

// A signal while a file is written removes the temporary file before the program ends by the
// signal; the old file stays.
TEST_F(TextFiles, ASignalDuringAWriteLeavesNoTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        std::ofstream(path("keep.txt")) << "old";
        int ready[2], hold[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
            installExitSignalHandlers();
            ReplacingWriter writer(path("keep.txt"));
            writer.write("half of the new text");
            char c = writer.ok() ? '1' : '0';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
            n = ::read(hold[0], &c, 1);  // waits for the signal
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        EXPECT_TRUE(hasTemporaryFile(folder_));
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_FALSE(hasTemporaryFile(folder_)) << sig;
        EXPECT_EQ(readFile("keep.txt"), "old");
    }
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

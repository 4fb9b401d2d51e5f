// Writes that fail are never reported as success: a --read into a place that cannot take the
// file is refused before the programmer is touched, a write that fails after the read exits 1,
// SN.INI that cannot be read stops Program before the part is programmed. And a run started
// with hang-up, interrupt or quit ignored (nohup, a background job) keeps them ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "bench_child.h"

namespace tolmak::batch_testing {
namespace {

// Whether this process may mount a file system of its own in a mount namespace of its own.
bool privateMountsWork() {
    const fs::path probe = fs::temp_directory_path() / ("tolmak-mount-" + std::to_string(getpid()));
    fs::create_directories(probe);
    const std::string command =
        "unshare -m sh -c 'mount -t tmpfs tmpfs " + probe.string() + "' >/dev/null 2>&1";
    const bool works = std::system(command.c_str()) == 0;
    fs::remove(probe);
    return works;
}

TEST(FailingWrites, AReadIntoAPlaceThatCannotTakeTheFileIsRefusedBeforeTheProgrammer) {
    const bool root = geteuid() == 0;
    const bool mounts = privateMountsWork();
    // The tmpfs of the last two cases lives in a mount namespace of the child alone.
    const std::string mountThen = "mount -t tmpfs -o ";
    struct Case {
        const char* name;
        std::string output;
        std::function<void(const BenchFolder&)> make;
        std::string mountOptions;  // a tmpfs over the folder "disk" first
        std::string reason;
        bool runs;
    } cases[] = {
        {"missing folder", "none/out.hex", [](const auto&) {}, "", "No such file or directory",
         true},
        {"folder of that name", "out.hex",
         [](const auto& f) { fs::create_directory(f.work("out.hex")); }, "", "Is a directory",
         true},
        {"read-only file", "out.hex",
         [](const auto& f) {
             writeFile(f.work("out.hex"), "old\n");
             fs::permissions(f.work("out.hex"), fs::perms::owner_read);
         },
         "", "Is read-only", true},
        {"folder without permission", "locked/out.hex",
         [](const auto& f) {
             fs::create_directory(f.work("locked"));
             fs::permissions(f.work("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         },
         "", "Permission denied", !root},
        {"read-only file system", "disk/out.hex", [](const auto&) {}, "ro", "Read-only file system",
         mounts},
        {"full disk", "disk/out.hex", [](const auto&) {}, "size=16k", "No space left on device",
         mounts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.runs) {
            std::printf("skipped: %s (%s)\n", c.name, root ? "root" : "no private mounts");
            continue;
        }
        BenchFolder f("read-refused");
        c.make(f);
        ChildOptions options;
        if (!c.mountOptions.empty()) {
            fs::create_directory(f.work("disk"));
            // A full disk: the tmpfs is filled before the program starts.
            options.prefix = {"unshare", "-m", "sh", "-c",
                              mountThen + c.mountOptions +
                                  " tmpfs disk && { dd if=/dev/zero of=disk/fill bs=4k "
                                  "2>/dev/null; exec \"$0\" \"$@\"; }"};
        }
        const int code = f.run({"--device", "PIC16F84", "--read", c.output}, options);
        EXPECT_EQ(code, 2) << f.err();
        EXPECT_TRUE(has(f.err(), "tolmak: " + c.output + " cannot be written: " + c.reason))
            << f.err();
        EXPECT_FALSE(fs::exists(f.work("part.txt"))) << "the part was powered up";
    }
}

// A file-size limit (with SIGXFSZ ignored) stands in for a disk that fills while the file is
// written: the check before the read passes, the write fails. The limit lets the error line
// through to the file that takes standard error, not the HEX file of the programmed part.
TEST(FailingWrites, AReadWhoseFileCannotBeWrittenAfterAllExitsOne) {
    BenchFolder f("read-fails");
    ASSERT_EQ(f.run({"--device", "PIC16F84", "--program", "blink.hex"}), 0) << f.err();
    constexpr rlim_t kTinyFile = 100;
    ChildOptions limited;
    limited.ignored = {SIGXFSZ};
    limited.fileSizeLimit = kTinyFile;
    const int code = f.run({"--device", "PIC16F84", "--read", "out.hex"}, limited);
    EXPECT_EQ(code, 1) << f.err();
    EXPECT_TRUE(has(f.err(), "Error: Cannot write out.hex File too large")) << f.err();
    EXPECT_FALSE(fs::exists(f.work("out.hex")));
}

TEST(FailingWrites, ProgramWithAnUnreadableSnIniIsRefusedBeforeThePartIsTouched) {
    BenchFolder f("serial-refused");
    fs::create_directory(f.work("SN.INI"));
    const int code = f.run({"--device", "PIC16F84", "--serial", "--program", "blink.hex"});
    EXPECT_EQ(code, 2) << f.err();
    EXPECT_TRUE(has(f.err(),
                    "Error: SN.INI could not be read! Is a directory Nothing was "
                    "programmed."))
        << f.err();
    // The part kept in the store is blank: it was never programmed.
    ASSERT_EQ(f.run({"--device", "PIC16F84", "--blank-check"}), 0) << f.err();
}

// Sent over and over until the run ends: whenever the signals land, an ignored one must not end
// it, and one that is not ignored still does.
TEST(FailingWrites, SignalsIgnoredByWhoeverStartedTheRunStayIgnored) {
    BenchFolder f("ignored-signals");
    struct Case {
        int signal;
        bool ignored;
    } cases[] = {{SIGHUP, true}, {SIGINT, true}, {SIGQUIT, true}, {SIGHUP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? " ignored" : " not ignored"));
        ChildOptions options;
        if (c.ignored) options.ignored = {c.signal};
        const pid_t pid = f.start({"--device", "PIC16F84", "--blank-check"}, options);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, c.signal);
            usleep(5000);
        }
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << f.err();
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        }
    }
}

}  // namespace
}  // namespace tolmak::batch_testing

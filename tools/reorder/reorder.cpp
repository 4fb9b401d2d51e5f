// REORDER: rewrites an Intel HEX file with its data in ascending address order, sixteen bytes a
// record, the gaps filled with 0xFF.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "hex_records.h"

namespace {

constexpr const char* kVersion = "V1.2";
constexpr const char* kDefaultExtension = ".hex";
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kMaxArguments = 2;
// The running display is four digits wide; blanking them clears the console line.
constexpr const char* kClearProgress = "\r    \r";
// The temporary output is named after the output with this ending, the X's made unique by mkstemp,
// so that two runs into one output never write the same file.
constexpr const char* kTempSuffix = ".reorder-XXXXXX";
// The part of the output's name that the temporary name keeps, so that it stays a valid name.
constexpr std::size_t kTempNameStem = 200;
// Links followed from the output name before giving up, as the system's own limit does.
constexpr int kMaxLinkHops = 40;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary output file while it exists, where the signal handler can remove it.
char gTempName[PATH_MAX];
volatile sig_atomic_t gTempExists = 0;

void onEndingSignal(int sig) {
    if (gTempExists) ::unlink(gTempName);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A signal that ends the program first removes the temporary output. A signal that was ignored
// when the program started (under nohup, say) stays ignored.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kEndingSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

void printUsage() {
    std::printf(
        "HEX file re-ordering utility - %s\n\neg. REORDER infile <outfile>\n"
        "    where \"infile\" and \"outfile\" are Intel HEX format files\n\n"
        "\"outfile\" is optional and overwrites \"infile\" if not specified.\n"
        "Both default to \".hex\" extension.\n"
        "REORDER and VESTRA read byte-addressed files (INHX8M and INHX32).\n",
        kVersion);
}

// A name without any "." gets the default extension; a "." anywhere, even in a folder name,
// counts as an extension already given.
std::string withDefaultExtension(std::string name) {
    if (name.find('.') == std::string::npos) name += kDefaultExtension;
    return name;
}

// The running display is written for every byte read and every byte written; it is gathered
// here and handed to standard output in blocks, which keeps it cheap.
class RunningDisplay {
  public:
    void show(std::uint16_t address) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        if (used_ + kEntrySize > sizeof text_) flush();
        char* entry = text_ + used_;
        entry[0] = '\r';
        for (int i = 0; i < 4; ++i) entry[4 - i] = kDigits[(address >> (4 * i)) & 0xF];
        used_ += kEntrySize;
    }
    // Must run before any other console output, so that the texts keep their order.
    void flush() {
        std::fwrite(text_, 1, used_, stdout);
        used_ = 0;
    }

  private:
    static constexpr std::size_t kEntrySize = 5;  // "\r" and four digits
    char text_[4096];
    std::size_t used_ = 0;
};

RunningDisplay runningDisplay;
// The running display is for a person watching; redirected output would only fill up with it.
bool showRunningDisplay = false;

void showAddress(std::uint16_t address) {
    if (showRunningDisplay) runningDisplay.show(address);
}

// Standard output is flushed first so that the error lands after the console text before it.
void reportSystemError(const char* prefix, const char* what, int error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s: %s\n", prefix, what, std::strerror(error));
}

// The input, read a character at a time; only the record reader's look-ahead is ever held, so an
// input of any size takes no more memory than a short one.
class FileSource final : public reorder::CharSource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    int next() override {
        const int c = getc_unlocked(file_);
        if (c == EOF && std::ferror(file_)) error_ = errno;
        return c == EOF ? -1 : c;
    }
    int error() const { return error_; }

  private:
    std::FILE* file_;
    int error_ = 0;
};

// Opens the input for reading; a folder counts as a file that cannot be opened. Null with errno
// set on failure.
std::FILE* openInput(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return nullptr;
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// The file that the output name stands for: symbolic links are followed, so that a link is left
// in place and the file it points to is replaced. A link that points nowhere names the file to
// create. False with errno set when the links go round in circles or cannot be read.
bool followLinks(const std::string& name, std::string& target) {
    namespace fs = std::filesystem;
    fs::path path = name;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            target = path.string();
            return true;
        }
        fs::path next = fs::read_symlink(path, error);
        if (error) {
            errno = error.value();
            return false;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

// Why an existing output may not be replaced, or nullptr: anything but a regular file, and a file
// without any write permission bit. The mode bits are looked at and not only access(), which says
// yes to root for every file: a file made read-only is kept whoever runs the program.
const char* refusal(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return nullptr;  // a new file
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(st.st_mode)) return "Is a FIFO, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "Is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "Is a socket, not a regular file";
    if (!S_ISREG(st.st_mode)) return "Is not a regular file";
    if ((st.st_mode & kAnyWriteBit) == 0) return "Is read-only";
    if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
    return nullptr;
}

std::string folderOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Creates the temporary file that replaces target once it is complete: beside it, under a name
// of its own, with the permission bits and, where the system allows it, the owner and group of
// the file it replaces, so that a file kept private stays private; a new file gets the usual
// ones. -1 with errno set on failure.
int createReplacement(const std::string& target) {
    const std::string name = target.substr(target.rfind('/') + 1).substr(0, kTempNameStem);
    const std::string folder = folderOf(target);
    const std::string pattern = (folder == "." ? "" : folder + "/") + name + kTempSuffix;
    if (pattern.size() >= sizeof gTempName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(gTempName, pattern.c_str(), pattern.size() + 1);
    // Set before the file exists, so that a signal at any moment after finds it; mkostemp puts
    // the final name into the buffer before it makes the file.
    gTempExists = 1;
    const int fd = ::mkostemp(gTempName, O_CLOEXEC);
    if (fd < 0) {
        gTempExists = 0;
        return -1;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        // Taking over the owner fails for an ordinary user, and the file is then simply theirs.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & kPermissionBits) == 0) return fd;
    } else if (::fchmod(fd, kNewFileMode & ~currentUmask()) == 0) {
        return fd;
    }
    const int error = errno;
    ::close(fd);
    ::unlink(gTempName);
    gTempExists = 0;
    errno = error;
    return -1;
}

// Writes everything, flushes it to the disk and closes; 0, or the errno of the step that failed.
int writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// The rename is flushed with its folder, so a power cut leaves the old file or the new one.
void syncFolder(const std::string& target) {
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const int synced = ::fsync(fd);
    ::close(fd);
}

// Reads the input into the image; false, with the reason shown, when it could not be read or
// holds nothing to write.
bool loadInput(const std::string& inputName, std::vector<std::uint8_t>& image,
               reorder::LoadResult& loaded) {
    std::FILE* input = openInput(inputName);
    if (input == nullptr) {
        reportSystemError("", ("Unable to open input file " + inputName).c_str(), errno);
        return false;
    }
    std::printf("Loading input file : %s\n", inputName.c_str());

    FileSource source(input);
    loaded = reorder::loadRecords(source, image, showAddress);
    const int readError = source.error();
    std::fclose(input);
    runningDisplay.flush();
    if (readError != 0) {
        reportSystemError("\n", ("Unable to read input file " + inputName).c_str(), readError);
        return false;
    }
    switch (loaded.status) {
        case reorder::LoadStatus::Loaded:
            return true;
        case reorder::LoadStatus::NoRecord:
            // Not a HEX file (a source file named by a slip of the tab key, say): nothing is
            // written, least of all over the input.
            std::fputs("\nNo HEX record in the input file\n", stdout);
            return false;
        case reorder::LoadStatus::LineTooLong:
            std::printf("\nLine %u is longer than any HEX record (%u characters)\n", loaded.line,
                        reorder::kLongestLine);
            return false;
        case reorder::LoadStatus::AddressTooHigh:
            std::fputs("\nLoad address > buffer size\n", stdout);
            return false;
        case reorder::LoadStatus::MalformedRecord:
            std::printf("\nMalformed record at line %u\n", loaded.line);
            return false;
        case reorder::LoadStatus::AddressAbove64K:
            std::printf("\nExtended address record at line %u puts data above 64 KB\n",
                        loaded.line);
            return false;
    }
    return false;
}

// The records go to a new file beside the output, flushed to the disk and renamed over it once
// complete, so a failed write never loses the old file (which may be the input itself). False,
// with the reason shown, when the output could not be written.
bool writeOutput(const std::string& outputName, const std::vector<std::uint8_t>& image,
                 const reorder::LoadResult& loaded) {
    std::string target;
    if (!followLinks(outputName, target)) {
        reportSystemError("\n\n", "Unable to create output file ", errno);
        return false;
    }
    if (const char* reason = refusal(target)) {
        std::fflush(stdout);
        std::fprintf(stderr, "\n\nUnable to create output file : %s\n", reason);
        return false;
    }
    const int output = createReplacement(target);
    if (output < 0) {
        reportSystemError("\n\n", "Unable to create output file ", errno);
        return false;
    }
    std::printf("\nWriting output file: %s\n", outputName.c_str());
    // Shown before the writing starts, as a report of where the program is.
    std::fflush(stdout);

    const std::string records = reorder::writeRecords(image, loaded.min, loaded.max, showAddress);
    runningDisplay.flush();
    // A full disk must not pass for success: the writes, the sync and the close are all checked.
    int error = writeAll(output, records);
    if (error == 0 && ::rename(gTempName, target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(gTempName);
        gTempExists = 0;
        reportSystemError("\n\n", "Unable to write output file ", error);
        return false;
    }
    gTempExists = 0;
    syncFolder(target);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int arguments = argc - 1;
    // A file of that name is given as ./-h.
    if (arguments == 1 &&
        (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        printUsage();
        return kExitSuccess;
    }
    // More names than infile and outfile are refused: a shell wildcard that expands to several
    // files must not quietly overwrite the second one.
    if (arguments < 1 || arguments > kMaxArguments) {
        printUsage();
        return kExitFailure;
    }
    std::printf("HEX file re-ordering utility - %s\n\n", kVersion);
    installSignalHandlers();
    showRunningDisplay = ::isatty(STDOUT_FILENO) == 1;

    std::vector<std::uint8_t> image;
    try {
        image.resize(reorder::kImageSize);
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory for file buffer\n", stdout);
        return kExitFailure;
    }
    const std::string inputName = withDefaultExtension(argv[1]);
    const std::string outputName = arguments == 2 ? withDefaultExtension(argv[2]) : inputName;

    reorder::LoadResult loaded;
    if (!loadInput(inputName, image, loaded)) return kExitFailure;
    std::fputs(kClearProgress, stdout);
    std::printf("\rLoad Address range : %04Xh -> %04Xh", static_cast<unsigned>(loaded.min),
                static_cast<unsigned>(loaded.max));
    if (!writeOutput(outputName, image, loaded)) return kExitFailure;
    std::fputs(kClearProgress, stdout);
    return kExitSuccess;
}

// REORDER: rewrites an Intel HEX file with its data in ascending address order, sixteen bytes a
// record, the gaps filled with 0xFF.
#include <fcntl.h>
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
constexpr const char* kTempSuffix = ".reorder-tmp";
// Links followed from the output name before giving up, as the system's own limit does.
constexpr int kMaxLinkHops = 40;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr mode_t kPermissionBits = 07777;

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

// The whole input is read before anything is written, so a file can be its own output.
// On failure errno tells why; a folder counts as a file that cannot be read.
bool readWholeFile(const std::string& name, std::string& text) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = true;
    try {
        char buffer[1 << 16];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        ok = std::ferror(file) == 0;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        ok = false;
    }
    int error = errno;
    std::fclose(file);
    errno = error;
    return ok;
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

// Creates the new file that replaces target once it is complete. It gets the permission bits,
// and where the system allows it the owner and group, of the file it replaces, so that a file
// kept private stays private; a new file gets the usual ones.
std::FILE* createReplacement(const std::string& tempName, const std::string& target) {
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // Until its bits are set nobody else may open the new file.
    int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                    replacing ? S_IRUSR | S_IWUSR : kNewFileMode);
    if (fd < 0) return nullptr;
    if (replacing) {
        // Taking over the owner fails for an ordinary user, and the file is then simply theirs.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & kPermissionBits) != 0) {
            int error = errno;
            ::close(fd);
            ::unlink(tempName.c_str());
            errno = error;
            return nullptr;
        }
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        int error = errno;
        ::close(fd);
        ::unlink(tempName.c_str());
        errno = error;
    }
    return file;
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

    std::string text;
    if (!readWholeFile(inputName, text)) {
        reportSystemError("", ("Unable to open input file " + inputName).c_str(), errno);
        return kExitFailure;
    }
    std::printf("Loading input file : %s\n", inputName.c_str());

    const reorder::LoadResult loaded = reorder::loadRecords(text, image, showAddress);
    runningDisplay.flush();
    switch (loaded.status) {
        case reorder::LoadStatus::Loaded:
            break;
        case reorder::LoadStatus::AddressTooHigh:
            std::fputs("\nLoad address > buffer size\n", stdout);
            return kExitFailure;
        case reorder::LoadStatus::MalformedRecord:
            std::printf("\nMalformed record at line %u\n", loaded.line);
            return kExitFailure;
        case reorder::LoadStatus::AddressAbove64K:
            std::printf("\nExtended address record at line %u puts data above 64 KB\n",
                        loaded.line);
            return kExitFailure;
    }
    std::fputs(kClearProgress, stdout);
    std::printf("\rLoad Address range : %04Xh -> %04Xh", static_cast<unsigned>(loaded.min),
                static_cast<unsigned>(loaded.max));

    // The records go to a new file beside the output, renamed over it once complete, so a failed
    // write never loses the old file (which may be the input itself).
    std::string target;
    if (!followLinks(outputName, target) ||
        (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)) {
        reportSystemError("\n\n", "Unable to create output file ", errno);
        return kExitFailure;
    }
    const std::string tempName = target + kTempSuffix;
    std::FILE* output = createReplacement(tempName, target);
    if (output == nullptr) {
        reportSystemError("\n\n", "Unable to create output file ", errno);
        return kExitFailure;
    }
    std::printf("\nWriting output file: %s\n", outputName.c_str());

    const std::string records = reorder::writeRecords(image, loaded.min, loaded.max, showAddress);
    runningDisplay.flush();
    // A full disk must not pass for success: the write and the close are both checked.
    bool written = std::fwrite(records.data(), 1, records.size(), output) == records.size();
    int error = errno;
    if (std::fclose(output) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(tempName.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(tempName.c_str());
        reportSystemError("\n\n", "Unable to write output file ", error);
        return kExitFailure;
    }
    std::fputs(kClearProgress, stdout);
    return kExitSuccess;
}

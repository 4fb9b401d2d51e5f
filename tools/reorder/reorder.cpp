// REORDER: rewrites an Intel HEX file with its data in ascending address order, sixteen bytes a
// record, the gaps filled with 0xFF.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

void printUsage() {
    std::printf(
        "HEX file re-ordering utility - %s\n\neg. REORDER infile <outfile>\n"
        "    where \"infile\" and \"outfile\" are Intel HEX format files\n\n"
        "\"outfile\" is optional and overwrites \"infile\" if not specified.\n"
        "Both default to \".hex\" extension.\n",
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

void showAddress(std::uint16_t address) {
    runningDisplay.show(address);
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

}  // namespace

int main(int argc, char** argv) {
    int arguments = argc - 1;
    // More names than infile and outfile are refused: a shell wildcard that expands to several
    // files must not quietly overwrite the second one.
    if (arguments < 1 || arguments > kMaxArguments) {
        printUsage();
        return kExitFailure;
    }
    std::printf("HEX file re-ordering utility - %s\n\n", kVersion);

    std::vector<std::uint8_t> image;
    try {
        image.resize(reorder::kImageSize);
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory for file buffer", stdout);
        return kExitFailure;
    }
    const std::string inputName = withDefaultExtension(argv[1]);
    const std::string outputName = arguments == 2 ? withDefaultExtension(argv[2]) : inputName;

    std::string text;
    if (!readWholeFile(inputName, text)) {
        reportSystemError("", "Unable to open input file ", errno);
        return kExitFailure;
    }
    std::printf("Loading input file : %s\n", inputName.c_str());

    const reorder::LoadResult loaded = reorder::loadRecords(text, image, showAddress);
    runningDisplay.flush();
    switch (loaded.status) {
        case reorder::LoadStatus::Loaded:
            break;
        case reorder::LoadStatus::AddressTooHigh:
            std::fputs("\nLoad address > buffer size", stdout);
            return kExitFailure;
        case reorder::LoadStatus::MalformedRecord:
            std::printf("\nMalformed record at line %u", loaded.line);
            return kExitFailure;
    }
    std::fputs(kClearProgress, stdout);
    std::printf("\rLoad Address range : %04Xh -> %04Xh", static_cast<unsigned>(loaded.min),
                static_cast<unsigned>(loaded.max));

    // The records go to a new file beside the output, renamed over it once complete, so a failed
    // write never loses the old file (which may be the input itself).
    const std::string tempName = outputName + ".reorder-tmp";
    if (::access(outputName.c_str(), F_OK) == 0 && ::access(outputName.c_str(), W_OK) != 0) {
        reportSystemError("\n\n", "Unable to create output file ", errno);
        return kExitFailure;
    }
    std::FILE* output = std::fopen(tempName.c_str(), "wb");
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
    if (written && std::rename(tempName.c_str(), outputName.c_str()) != 0) {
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

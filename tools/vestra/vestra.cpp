// VESTRA: prints the address ranges that an Intel HEX file occupies, one line per contiguous run.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "memory_map.h"

namespace {

constexpr const char* kDefaultExtension = ".hex";
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

void printUsage() {
    std::fputs(
        "Prints memory map of Intel HEX format file\n\nSyntax: VESTRA filename\n\n"
        "Defaults to \".hex\" extension if none given\n",
        stdout);
}

// The file read a character at a time: only the look-ahead of the reader is held, so a file of
// any size, or an endless device, takes no more memory than a short file.
class FileSource final : public vestra::CharSource {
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

// The file opened for reading, or null; a folder counts as a file that cannot be opened.
std::FILE* openFile(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return nullptr;
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// A failure after the runs: standard output is flushed first so that the text lands after them.
int fail(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    return kExitFailure;
}

// Whether the one argument asks for the usage text; a file of that name is given as ./-h.
bool asksForHelp(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && asksForHelp(argv[1])) {
        printUsage();
        return kExitSuccess;
    }
    // Exactly one name: with several it is not clear which file is meant.
    if (argc != 2) {
        printUsage();
        return kExitFailure;
    }
    std::string name = argv[1];
    // The extension is added whatever the name ends with, so PROG.HEX also tries PROG.HEX.hex.
    std::FILE* file = openFile(name);
    if (file == nullptr) {
        name += kDefaultExtension;
        file = openFile(name);
    }
    if (file == nullptr) {
        std::fputs("File not found!\n", stdout);
        return kExitFailure;
    }
    FileSource source(file);
    const vestra::MemoryMap map = vestra::memoryMap(source, [](const vestra::Run& run) {
        std::printf("%04X - %04X\n", static_cast<unsigned>(run.first),
                    static_cast<unsigned>(run.last));
    });
    const int readError = source.error();
    std::fclose(file);
    if (readError != 0) return fail(name + ": " + std::strerror(readError) + "\n");
    switch (map.status) {
        case vestra::MapStatus::Mapped:
            break;
        case vestra::MapStatus::NoRecord:
            // An empty map would pass for a HEX file without data.
            return fail(name + " holds no HEX record\n");
        case vestra::MapStatus::LineTooLong:
            return fail(name + ": line " + std::to_string(map.line) +
                        " is longer than any HEX record (" + std::to_string(vestra::kLongestLine) +
                        " characters)\n");
    }
    // The map covers 64 KB of addresses; what lies beyond is said apart, so the map stays as it is.
    if (map.dataAbove64K) {
        std::fflush(stdout);
        std::fputs("The file holds data above 64 KB, which is not in the map\n", stderr);
    }
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

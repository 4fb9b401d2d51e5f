// VESTRA: prints the address ranges that an Intel HEX file occupies, one line per contiguous run.
#include <cstdio>
#include <new>
#include <optional>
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

// The whole text of the file, or nothing when it cannot be opened or read (a folder, say).
std::optional<std::string> readWholeFile(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string text;
    bool ok = true;
    try {
        char buffer[1 << 16];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        ok = std::ferror(file) == 0;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::fclose(file);
    if (!ok) return std::nullopt;
    return text;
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
    const std::string name = argv[1];
    // The extension is added whatever the name ends with, so PROG.HEX also tries PROG.HEX.hex.
    std::optional<std::string> text = readWholeFile(name);
    if (!text) text = readWholeFile(name + kDefaultExtension);
    if (!text) {
        std::fputs("File not found!\n", stdout);
        return kExitFailure;
    }
    const vestra::MemoryMap map = vestra::memoryMap(*text);
    for (const vestra::Run& run : map.runs) {
        std::printf("%04X - %04X\n", static_cast<unsigned>(run.first),
                    static_cast<unsigned>(run.last));
    }
    // The map covers 64 KB of addresses; what lies beyond is said apart, so the map stays as it is.
    if (map.dataAbove64K) {
        std::fflush(stdout);
        std::fputs("The file holds data above 64 KB, which is not in the map\n", stderr);
    }
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

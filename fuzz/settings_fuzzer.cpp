// The settings file, read by line position from an input held in memory. A refused file changes
// nothing; a file read whole writes out as text that reads back to the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/failure.h"
#include "shell_core/settings.h"

using namespace tolmak;

namespace {

// The outcome of a read: true or false as ReadSettings answers, or the failure it raised.
enum class Read { Whole, Refused, EndsEarly };

Read readFrom(fuzz::MemoryFile& file, std::string_view text) {
    file.fill(text);
    try {
        return ReadSettings() ? Read::Whole : Read::Refused;
    } catch (const Failure& failure) {
        FUZZ_CHECK(failure.number() == kFailureInputPastEnd);
        return Read::EndsEarly;
    }
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A line without "=" gives its whole text as the value, leading blanks and all; written back
// after its key, those blanks come after the "=" and are dropped by the next read. Nothing
// else may change from one write to the next.
void checkSameButLeadingBlanks(std::string_view first, std::string_view second) {
    const auto a = linesOf(first);
    const auto b = linesOf(second);
    FUZZ_CHECK(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::size_t eq = a[i].find('=');
        FUZZ_CHECK(eq != std::string_view::npos &&
                   b[i].substr(0, eq + 1) == a[i].substr(0, eq + 1));
        std::string_view value = a[i].substr(eq + 1);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        FUZZ_CHECK(value == b[i].substr(eq + 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    fuzz::resetProgram();
    gShell.SettingsPath = file.path();
    const std::string before = settingsFileText();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Read first = readFrom(file, input);
    if (first == Read::Refused) FUZZ_CHECK(settingsFileText() == before);
    if (first != Read::Whole) return 0;

    const std::string written = settingsFileText();
    fuzz::resetProgram();
    FUZZ_CHECK(readFrom(file, written) == Read::Whole);
    const std::string again = settingsFileText();
    checkSameButLeadingBlanks(written, again);
    fuzz::resetProgram();
    FUZZ_CHECK(readFrom(file, again) == Read::Whole);
    FUZZ_CHECK(settingsFileText() == again);
    return 0;
}

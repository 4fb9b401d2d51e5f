#include "platform/own_path.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/text_file.h"

#ifndef TOLMAK_DATA_FOLDER
#define TOLMAK_DATA_FOLDER "/usr/local/share/tolmak"
#endif

namespace fs = std::filesystem;

namespace tolmak {

namespace {
fs::path& overridden() {
    static fs::path path;
    return path;
}

constexpr const char* kCatalogueName = "DEVICE.INI";
constexpr const char* kConfigFolderName = "tolmak";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
}  // namespace

fs::path ownExecutablePath() {
    if (!overridden().empty()) return overridden();
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path("tolmak");
    return self;
}

void overrideExecutablePath(const fs::path& path) {
    overridden() = path;
}

fs::path settingsPathFor(const fs::path& program) {
    std::string name = program.filename().string();
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return program.parent_path() / (name + ".INI");
}

fs::path settingsPathChoice(const fs::path& program, bool portable,
                            const std::string& xdgConfigHome, const std::string& home) {
    const fs::path beside = settingsPathFor(program);
    if (portable) return beside;
    fs::path base;
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    if (!xdgConfigHome.empty() && fs::path(xdgConfigHome).is_absolute())
        base = xdgConfigHome;
    else if (!home.empty())
        base = fs::path(home) / ".config";
    else
        return beside;  // nowhere else to go: the write fails and is counted as a failure
    return base / kConfigFolderName / beside.filename();
}

bool portableLayout(const fs::path& program) {
    const fs::path folder = program.parent_path().empty() ? fs::path(".") : program.parent_path();
    return findExisting(folder / kCatalogueName).has_value();
}

fs::path settingsPathForRun(const fs::path& program, SettingsUse use) {
    const bool portable = portableLayout(program);
    fs::path chosen =
        settingsPathChoice(program, portable, environment("XDG_CONFIG_HOME"), environment("HOME"));
    if (!portable && use == SettingsUse::ReadWrite) {
        std::error_code ec;
        fs::create_directories(chosen.parent_path(), ec);
    }
    return chosen;
}

fs::path installedDataFolder() {
    return fs::path(TOLMAK_DATA_FOLDER);
}

std::vector<fs::path> catalogueCandidatesFor(const fs::path& program) {
    const fs::path folder = program.parent_path();
    return {folder / kCatalogueName, installedDataFolder() / kCatalogueName,
            folder.parent_path() / "share" / kConfigFolderName / kCatalogueName};
}

fs::path cataloguePathFor(const fs::path& program) {
    const auto candidates = catalogueCandidatesFor(program);
    for (const auto& candidate : candidates) {
        if (auto found = findExisting(candidate)) return *found;
    }
    return candidates.front();
}

}  // namespace tolmak

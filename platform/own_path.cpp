#include "platform/own_path.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace tolmak {

namespace {
fs::path& overridden() {
    static fs::path path;
    return path;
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

fs::path cataloguePathFor(const fs::path& program) {
    return program.parent_path() / "DEVICE.INI";
}

}  // namespace tolmak

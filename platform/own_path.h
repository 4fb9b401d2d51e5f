#pragma once
#include <filesystem>
#include <string>

namespace tolmak {

// The running program's own full path, as the operating system reports it.
std::filesystem::path ownExecutablePath();

// The settings file lies beside the program and bears its name upper-cased, its extension (if any)
// replaced by INI: /opt/tolmak/tolmak gives /opt/tolmak/TOLMAK.INI.
std::filesystem::path settingsPathFor(const std::filesystem::path& program);

// The device catalogue lies in the program's folder.
std::filesystem::path cataloguePathFor(const std::filesystem::path& program);

// For tests: make the program's path a chosen one (an empty path restores the real one).
void overrideExecutablePath(const std::filesystem::path& path);

}  // namespace tolmak

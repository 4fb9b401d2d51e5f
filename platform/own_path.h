#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tolmak {

// The running program's own full path, as the operating system reports it.
std::filesystem::path ownExecutablePath();

// The settings file bears the program's name upper-cased, its extension (if any) replaced by INI:
// /opt/tolmak/tolmak gives /opt/tolmak/TOLMAK.INI. It lies beside the program.
std::filesystem::path settingsPathFor(const std::filesystem::path& program);

// Where the settings file is kept: beside the program in the portable layout (DEVICE.INI beside
// the program, as in the build folder or a folder of its own), else, for an installed program,
// in $XDG_CONFIG_HOME/tolmak/ (~/.config/tolmak/ when the variable is unset or not absolute),
// whoever runs it. Empty xdgConfigHome and home mean unset.
std::filesystem::path settingsPathChoice(const std::filesystem::path& program, bool portable,
                                         const std::string& xdgConfigHome, const std::string& home);

// Whether the program runs in the portable layout: its catalogue lies beside it.
bool portableLayout(const std::filesystem::path& program);

enum class SettingsUse { ReadWrite, ReadOnly };

// The settings path for this run, from the environment. For a run that may write the file, the
// configuration folder is created when the settings have to live there, so that the first start
// can write it; a run that only reads creates nothing.
std::filesystem::path settingsPathForRun(const std::filesystem::path& program,
                                         SettingsUse use = SettingsUse::ReadWrite);

// The places searched for the device catalogue, in order: the program's folder, the data folder
// compiled in at configuration (PREFIX/share/tolmak), and share/tolmak beside the program's bin
// folder for an installed tree that was moved or staged (DESTDIR).
std::vector<std::filesystem::path> catalogueCandidatesFor(const std::filesystem::path& program);

// The first candidate that exists; the one beside the program when none does.
std::filesystem::path cataloguePathFor(const std::filesystem::path& program);

// The data folder that `make install` fills (PREFIX/share/tolmak).
std::filesystem::path installedDataFolder();

// For tests: make the program's path a chosen one (an empty path restores the real one).
void overrideExecutablePath(const std::filesystem::path& path);

}  // namespace tolmak

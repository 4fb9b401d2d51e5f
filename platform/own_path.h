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

// Where the settings file is kept: beside the program when that folder is writable (the build
// folder, a folder of its own), else in $XDG_CONFIG_HOME/tolmak/ (~/.config/tolmak/ when the
// variable is unset or not absolute). Empty xdgConfigHome and home mean unset.
std::filesystem::path settingsPathChoice(const std::filesystem::path& program,
                                         bool programFolderWritable,
                                         const std::string& xdgConfigHome, const std::string& home);

// The settings path for this run, from the environment; creates the configuration folder when
// the settings file has to live there, so that the first start can write it.
std::filesystem::path settingsPathForRun(const std::filesystem::path& program);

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

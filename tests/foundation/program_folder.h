#pragma once
// A throw-away folder that plays the program's own folder: the program path points into it, so
// the settings file and the catalogue are looked for there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/device_catalogue.h"
#include "fullscreen/startup.h"
#include "platform/exit_hooks.h"
#include "platform/own_path.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak::testing {

class ProgramFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tolmak-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        overrideExecutablePath(folder_ / "tolmak");
        gShell.SettingsPath = folder_ / "TOLMAK.INI";
        gShell.ErrorCount = 0;
        setStartupDefaults();
        resetSelectionState();
        shownMessages().clear();
    }
    void TearDown() override {
        overrideExecutablePath({});
        clearExitHooks();
        std::filesystem::remove_all(folder_);
    }

    // Writes a file in the folder with CR LF line ends (the lines are given without them).
    void writeDosFile(const std::string& name, const std::string& lines) {
        std::ofstream out(folder_ / name, std::ios::binary);
        std::string text;
        for (char c : lines) {
            if (c == '\n')
                text += "\r\n";
            else
                text += c;
        }
        out << text;
    }
    std::string readFile(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

    std::filesystem::path folder_;
    static inline int counter_ = 0;
};

// A catalogue of a few devices of each kind, in the file's own syntax.
inline const char* kSmallCatalogue =
    "; test catalogue\n"
    "F84 1 - - - - - - - - CP0 /PWRTE WDTE -\n"
    "F87X 3 CP1 CP0 DEB - WRT CPD LVP BODEN CP1 CP0 /PWRTE WDTE\n"
    "F508 9 - - - - - - - - - MCLRE CP0 WDTE\n"
    "PIC16C84 1024 64 1 1 18 25 10 0 0 1\n"
    "PIC16F84 1024 64 1 1 18 25 10 0 0 1\n"
    "PIC16F877 8192 256 1 3 40 25 8 0 1 1\n"
    "PIC12C508 512 0 4 9 8 8 11X 1 0 1\n"
    "PIC16F99 2048 128 1 42 18 25 10 0 0 1\n";

}  // namespace tolmak::testing

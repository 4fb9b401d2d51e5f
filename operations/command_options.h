#pragma once
// How the device commands run in this process, apart from the settings file: the full-screen
// program keeps the defaults; batch mode sets them from its options.
namespace tolmak {

struct CommandOptions {
    // Program takes the running serial number from SN.INI before it programs and advances it
    // after a success. Batch mode leaves SN.INI alone unless asked (--serial), so that a build
    // that programs a board does not leave a serial-number file in its folder.
    bool SerialNumbers = true;
};

inline CommandOptions gCommandOptions;

}  // namespace tolmak

#include "shell_core/startup_defaults.h"

#include <string>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "operations/operation_frame.h"
#include "shell_core/settings.h"

namespace tolmak {

void setStartupDefaults() {
    const std::int16_t measured = gHardware.ProgDelay;
    gSettings = Settings{};
    gHardware = HardwareProfile{};
    gHardware.ProgDelay = measured;
    gDevice = DeviceDescriptor{};
    const MemoryImage fresh{};
    gImage.ConfigWord = 0x3FFF;
    gImage.IdWords = fresh.IdWords;
    gImage.BlankValue = fresh.BlankValue;
    gImage.DataPresent = fresh.DataPresent;
    gImage.IdWordsLoaded = fresh.IdWordsLoaded;
    gImage.ProgramTitle = fresh.ProgramTitle;
    gImage.DataTitle = fresh.DataTitle;
    gShell.ErrorCount = 0;
    gShell.ExtendedKeysPresent = 1;
    ShowInsertPrompt = true;
    resetSelectionState();
}

void takeCommandLine(const std::string& commandLine) {
    // The first "." that is not the last character splits the name from its extension. Both keep
    // the case they were typed in: on Linux an upper-cased name can be another file.
    const auto dot = commandLine.size() > 1 ? commandLine.find('.') : std::string::npos;
    if (dot != std::string::npos && dot < commandLine.size() - 1) {
        gSettings.LastUsedProgFile = commandLine.substr(0, dot);
        gSettings.ProgramExtension = commandLine.substr(dot + 1);
    } else {
        gSettings.LastUsedProgFile = commandLine;
    }
}

std::string commandTailFrom(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace tolmak

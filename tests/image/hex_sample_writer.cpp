// Writes HEX files the way TOLMAK saves them, for the check with srecord: each gpasm fixture
// loaded and saved again, and random images of several devices, every one in both layouts as
// NAME_8.hex and NAME_16.hex.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "catalogue/device_descriptor.h"
#include "hex_test_support.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace fs = std::filesystem;
using namespace tolmak;

namespace {

void writeBothLayouts(const fs::path& out, const std::string& name, bool isDataFile) {
    std::vector<BoxText> messages;
    gSettings.Hextype = kHextypeInhx8m;
    WriteHexFile((out / (name + "_8.hex")).string(), isDataFile, messages);
    gSettings.Hextype = kHextypeInhx16;
    WriteHexFile((out / (name + "_16.hex")).string(), isDataFile, messages);
    // A file that could not be written would leave the comparison nothing to compare.
    for (const BoxText& box : messages) {
        std::fprintf(stderr, "%s: %s\n", box.line1.c_str(), box.line2.c_str());
        std::exit(1);
    }
}

// A load that went wrong would make the comparison with the assembler's file meaningless.
bool loadedCleanly(const std::string& what) {
    for (const auto& box : shownMessages()) {
        if (box.line2 == "Bad Hex file" || box.line2 == "File Address Out of Range") {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), box.line2.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hex_sample_writer FIXTURE-FOLDER OUTPUT-FOLDER\n");
        return 2;
    }
    const fs::path fixtures = argv[1];
    const fs::path out = argv[2];
    test::ProgramFolder folder;

    // The PIC16F88 with its second configuration word at 2008h.
    const char* const twoWords = "PIC16F88";
    const std::pair<const char*, const char*> programs[] = {
        {"eeprom84", "PIC16F84"}, {"eprom74", "PIC16C74"},  {"otp508", "PIC12C508"},
        {"isr84", "PIC16F84"},    {"cal14000", "PIC14000"}, {"flash88", twoWords}};
    for (const auto& [name, device] : programs) {
        if (!test::useDevice(device)) return 1;
        if (std::string(device) == twoWords) test::giveSecondConfigWord();
        shownMessages().clear();
        gSettings.Hextype = kHextypeInhx8m;
        openProgramFileNamed((fixtures / (std::string(name) + "_8.hex")).string(), 1);
        if (!loadedCleanly(name)) return 1;
        writeBothLayouts(out, name, false);
    }

    std::mt19937 rng(2024);
    for (const char* device :
         {"PIC16C84", "PIC16C74", "PIC16C57", "ODD10", "PIC12F683", twoWords}) {
        if (!test::useDevice(device)) return 1;
        if (std::string(device) == twoWords) test::giveSecondConfigWord();
        test::fillRandomImage(rng, false);
        writeBothLayouts(out, std::string("random_") + device, false);
        writeBothLayouts(out, std::string("data_") + device, true);
    }
    return 0;
}

#pragma once
// The memory image saved as an Intel HEX file in the layout the Hextype setting chooses, so that
// the reader takes it back unchanged.
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "shell_core/message_box.h"

namespace tolmak {

// The lines of a HEX file for an image (without their line ends): the main records, the ID and
// configuration records, the EEPROM records and the device-name line of a program file, and the
// end record. Hextype 8 writes INHX8M; every other value writes INHX16, the layout the reader
// takes for it.
std::vector<std::string> hexFileLines(const MemoryImage& image, const DeviceDescriptor& device,
                                      int hextype, bool isDataFile);

// Writes the current image under that name, replacing an existing file only once the new one is
// complete; a link is followed and the file it leads to replaced. A file that cannot be written
// (no permission, a full disk, a folder, device or read-only file of that name) gives an Error box
// naming the file and the reason, for the caller to show; the old file stays whole. True when the
// file was written.
bool WriteHexFile(const std::string& name, bool isDataFile, std::vector<BoxText>& messages);

// What a save did: whether a name was given at all, whether the file was written, and the boxes
// the user is to be shown. The caller shows them and redraws.
struct HexSave {
    bool attempted = false;
    bool written = false;
    std::vector<BoxText> messages;
};
// The save of the "Save Program" and "Save Data" commands once the name is known: the name as it
// was entered (no extension added), written; then the view's title and, for a name with a
// three-character extension, the remembered name and extension follow it.
HexSave saveHexFile(const std::string& name, bool isDataFile);

}  // namespace tolmak

#pragma once
// What the "Fuses" panel says: the configuration word decoded by the device's fuse set, the
// code-protection range, the ID words and the program checksum. The text of the panel and the
// checksum are worked out here, whatever front end shows them; with IDType 1 a change of the
// image also puts the checksum into the ID words.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "operations/calibration.h"

namespace tolmak {

// The last checksum worked out for the panel; the ID settings take it from here too.
extern std::uint32_t Checksum;

// What the panel says. Its height in lines decides what is shown: a blank line, then the texts;
// the ID and checksum texts only while they fit, the fuse and protection texts always, even past
// the height. Where it stands on the screen is the front end's (fullscreen/status_panel.h).
struct StatusPanelText {
    int lines = 0;
    // The flash parts' panel: two functions a text, their second word and their factory
    // calibration, so it is drawn wider.
    bool wide = false;
    bool showsId = false;
    std::vector<std::string> texts;  // top to bottom
};

// The checksum of the program words by the fuse-set rules (ID words do not take part).
std::uint32_t programChecksum(const DeviceDescriptor& device, const MemoryImage& image);
// The rows of the panel for a device, an image and a checksum.
StatusPanelText statusPanelText(const DeviceDescriptor& device, const MemoryImage& image,
                                std::uint32_t checksum,
                                const PartCalibration& calibration = gCalibration);
// The ID words as the panel and the ID settings show them: 1 digit each for the 12-bit families
// (whose image words are first cut to their low 4 bits), 2 for the 14-bit ones.
std::string IdText();
// The four nibbles of a checksum into the ID words, highest first.
void SetIdsFromChecksum(std::uint32_t k);

// After a change of the image: the checksum, the ID words from it with IDType 1 (unless the
// change loaded ID words of its own, which then hold until the next change), and the cut of the
// ID words to their low 4 bits on the 12-bit families. A redraw of the panel changes nothing.
void UpdateIdWords();

}  // namespace tolmak

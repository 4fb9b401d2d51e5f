#pragma once
// The device catalogue DEVICE.INI in the program's folder: device lines, fuse-set lines and
// comments, and the making current of one device.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"

namespace tolmak {

inline constexpr int kMaxDeviceLines = 130;
inline constexpr int kMaxFields = 19;
inline constexpr int kSelectByName = 1;
inline constexpr int kSelectInteractive = 0;

// A line divided into fields at blanks (tabs are not separators); at most 19 fields are taken.
std::vector<std::string> splitFields(const std::string& line);
// Field n of a line, or empty text when the line has fewer fields.
std::string field(const std::vector<std::string>& fields, std::size_t n);

enum class CatalogueLineKind { Comment, FuseSet, Device };
CatalogueLineKind lineKind(const std::string& line);

// The catalogue as read from its file: the fields of each device line in order (at most 130),
// and the fields of each fuse-set line in order.
struct Catalogue {
    std::vector<std::vector<std::string>> devices;
    std::vector<std::vector<std::string>> fuseSets;
};
Catalogue parseCatalogue(const std::vector<std::string>& lines);
// Reads the catalogue file; nothing when it cannot be opened, or holds a line longer than any
// catalogue line can be or more lines than a catalogue has (problem, when given, says which).
std::optional<Catalogue> readCatalogue(TextProblem* problem = nullptr);
std::filesystem::path cataloguePath();

// Why a device line gives no descriptor.
enum class DeviceRefusal { None, FusesUndefined, BadDeviceId };

// Fills a descriptor from a device line and the catalogue's fuse sets, starting from the current
// descriptor (the labels keep their text unless the fuse set names NEW or NEW1). Nothing when
// one of the device's fuse sets is not defined or its device ID field is not an ID; why says
// which.
std::optional<DeviceDescriptor> describeDevice(const std::vector<std::string>& deviceFields,
                                               const Catalogue& catalogue,
                                               const DeviceDescriptor& previous,
                                               DeviceRefusal* why = nullptr);

// What making a device current did, for the caller to show: whether a device was made current
// (the front end shows its name on the top line, once the first selection of the run is done, and
// greys the data entries by it), whether its name changed (the image has been emptied, and the
// insertion picture is to be shown again), and the boxes the user is to be told, in order.
struct DeviceChange {
    bool made = false;
    bool nameChanged = false;
    bool showName = false;
    std::vector<BoxText> messages;
};

// What a device selection decided: the device current before it, the catalogue's names (for the
// chooser), and what was made current. The caller shows the boxes, and redraws by what became
// current (the screen's part, see SelectDevice).
struct Selection : DeviceChange {
    std::string before;
    bool catalogueRead = false;
    std::vector<std::string> names;
};
// Makes the device named by the current Name current, with the fallbacks of a first selection.
Selection selectDeviceByName();
// The device that a selection by this name would make current (with the same fallbacks), read
// from the catalogue but not made current; nothing when the selection would leave the current
// device as it is (no catalogue, or every line it would try refused).
std::optional<DeviceDescriptor> describeDeviceNamed(std::string name);
// Reads the catalogue's names for the chooser; nothing is made current yet.
Selection catalogueForChooser();
// Makes device line k of the catalogue current (nothing made when the file cannot be read).
DeviceChange makeDeviceLineCurrent(int k);
// The same with a catalogue already read, so that a caller holding one need not read the file; a
// quiet attempt refuses a line without a box.
DeviceChange makeDeviceCurrentFrom(const Catalogue& catalogue, int k, bool quiet = false);

// How many times a device line has been made current in this run: state that holds only for
// one selection (a prompt's answer) is kept with the count it was made under.
unsigned devicesMadeCurrent();
// Whether a selection has completed in this run (the main screen exists after the first).
bool firstSelectionDone();
// For tests: back to the state before the first selection.
void resetSelectionState();

}  // namespace tolmak

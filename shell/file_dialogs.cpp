#include "shell/file_dialogs.h"

namespace tolmak::text {

// LATER: the file-name dialog in window 7 with its edit field and OK and Cancel buttons.
std::string FileNameDialog(const std::string&, const std::string&) {
    return "";
}
// LATER: the sorted list of matching files in a list box.
std::string FileListDialog(const std::string&, const std::string&) {
    return "";
}

}  // namespace tolmak::text

#pragma once
// The dialogs that give the HEX loaders and savers a file name. Both return an empty text when
// the user gives up. The plain names forward to the front end; text:: are the text interface's.
#include <string>

#include "shell_core/front_end.h"

namespace tolmak {

namespace text {
std::string FileNameDialog(const std::string& title, const std::string& initialText);
std::string FileListDialog(const std::string& title, const std::string& pattern);
}  // namespace text

}  // namespace tolmak

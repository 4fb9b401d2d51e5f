#pragma once
// The dialogs that give the HEX loaders and savers a file name. Both return an empty text when
// the user gives up. The plain names forward to the front end; text:: are the text interface's.
#include <string>

namespace tolmak {

// A name typed into a field that starts with the initial text (for example ".hex").
std::string FileNameDialog(const std::string& title, const std::string& initialText);
// A name chosen from the files of the current folder that match the pattern (for example *.hex).
std::string FileListDialog(const std::string& title, const std::string& pattern);

namespace text {
std::string FileNameDialog(const std::string& title, const std::string& initialText);
std::string FileListDialog(const std::string& title, const std::string& pattern);
}  // namespace text

}  // namespace tolmak

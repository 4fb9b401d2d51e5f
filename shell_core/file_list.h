#pragma once
// The files the open dialog offers: the ordinary files of a folder whose extension matches the
// pattern whatever its case, sorted by name, and their names as the list box shows them.
#include <filesystem>
#include <string>
#include <vector>

namespace tolmak {

// Sorts the entries 1 to last (list[0] to list[last - 1]) in ascending order of character codes;
// with caseSensitive 0 the upper-case forms are compared. An iterative quicksort that keeps the
// larger part pending and sorts the smaller one next.
void SortStrings(std::vector<std::string>& list, int last, int caseSensitive);

// Whether a file name matches a pattern "*." + extension. The extension is compared without
// regard to case (names written on DOS are upper case, names made on Linux usually are not);
// "*.*" matches every name with a dot.
bool matchesPattern(const std::string& name, const std::string& pattern);

// The names of the ordinary files of the folder that match, sorted; folders and hidden files
// (a leading ".") are left out. Empty when the folder cannot be read.
std::vector<std::string> matchingFiles(const std::filesystem::path& folder,
                                       const std::string& pattern);

// A name cut to the width of the list, with "..." where characters were left out, so that a
// reader sees it is shortened; the end of the name (its extension) stays visible.
std::string shortenedName(const std::string& name, std::size_t width);
// The names of a list so cut, each name that would look like another one keeping more of its
// end, so that no two entries read the same ("auto_PIC...28A.hex", "auto_PIC...48A.hex").
std::vector<std::string> shortenedNames(const std::vector<std::string>& names, std::size_t width);

}  // namespace tolmak

#pragma once
// Which build this is: `git describe` of the tree it was built from, or the project's version
// when it was built outside git. The text is generated at every build, in a source of its own,
// so that a new commit recompiles one file.
#include <string>

namespace tolmak {

const char* buildVersion();
// The program's own version: the project's, which its package carries too.
const char* programVersion();

// What --version and the About window show, the same three lines in both: the program and its
// version, the release of the design it follows, and the build.
inline constexpr const char* kFollowedRelease = "Release 3.63 - January 2000";
inline std::string programVersionLine() {
    return std::string("TOLMAK ") + programVersion();
}
inline std::string buildVersionLine() {
    return std::string("Build ") + buildVersion();
}

}  // namespace tolmak

#pragma once
// Which build this is: `git describe` of the tree it was built from, or the project's version
// when it was built outside git. The text is generated at every build, in a source of its own,
// so that a new commit recompiles one file.
#include <string>

namespace tolmak {

const char* buildVersion();

// The line that --version and the About box show under the release line.
inline std::string buildVersionLine() {
    return std::string("Build ") + buildVersion();
}

}  // namespace tolmak

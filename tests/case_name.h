#pragma once
// Readable names for the cases of parameterised tests: the default would be the raw bytes of the
// case, which change from build to build.
#include <cctype>
#include <cstddef>
#include <string>

namespace tolmak::testing {

// Letters and digits of the text kept, every other run of characters one underscore, and the
// case's index appended, so that two cases never share a name.
inline std::string caseName(const std::string& text, std::size_t index) {
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() != '_') name += '_';
    return name + std::to_string(index);
}

}  // namespace tolmak::testing

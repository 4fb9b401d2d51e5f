#pragma once
// Upper-casing as DOS did it: the ASCII letters only, whatever the locale.
#include <string>

namespace tolmak {

inline std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace tolmak

#pragma once
// Key scripts for dialog tests: key names separated by blanks ("Tab Space Down Enter"); a token
// that starts with "=" is typed as text ("=TEST" types T, E, S, T).
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/terminal_keys.h"

namespace tolmak::testing {

inline void postKeyScript(const std::string& script) {
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        if (word.front() == '=') {
            for (char c : word.substr(1))
                postTerminalKey(TerminalKey{TermKeyKind::Char, static_cast<unsigned char>(c)});
            continue;
        }
        const auto key = terminalKeyNamed(word);
        if (!key) throw std::invalid_argument("no key named " + word);
        postTerminalKey(*key);
    }
}

}  // namespace tolmak::testing

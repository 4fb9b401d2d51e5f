// The key-name parser: whatever the name, a function key has a number from 1 to 12 that its name
// spells exactly, and a character key a code page 437 character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/terminal_keys.h"

using namespace tolmak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const auto key = terminalKeyNamed(name);
    if (!key) return 0;
    if (key->kind == TermKeyKind::Function) {
        FUZZ_CHECK(key->value >= 1 && key->value <= 12);
        // The digits after the last "F" (the prefixes hold none), leading zeros aside.
        std::string_view digits = name.substr(name.rfind('F') + 1);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        FUZZ_CHECK(digits == std::to_string(key->value));
    }
    if (key->kind == TermKeyKind::Char) FUZZ_CHECK(key->value >= 0 && key->value <= 0xFF);
    keyboardEventsFor(*key);
    return 0;
}

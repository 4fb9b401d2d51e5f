// VESTRA's record code: any text gives its runs without a fault, and never more runs than the
// text has record marks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "memory_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto map = vestra::memoryMap(text);
    FUZZ_CHECK(map.runs.size() <=
               static_cast<std::size_t>(std::count(text.begin(), text.end(), ':')));
    return 0;
}

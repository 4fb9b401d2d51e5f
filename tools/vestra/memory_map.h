#pragma once
// The pure part of the memory map utility: the contiguous address runs of HEX text, in file order.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vestra {

struct Run {
    std::uint16_t first;
    std::uint16_t last;
};

// Looks only at the count and address of each record, whatever its type, and joins a record to
// the run before it when it starts at the run's next address (16-bit, wrapping). A run is
// reported when a record breaks it, and only if it holds at least one byte; the run still open at
// the end of the text is not reported. A record mark whose count or address has no hex digit is
// not a record and is passed over.
std::vector<Run> memoryMap(std::string_view text);

}  // namespace vestra

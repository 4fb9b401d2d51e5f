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

struct MemoryMap {
    std::vector<Run> runs;
    // Data records lay behind an extended address other than 0, above 64 KB; they are not in runs.
    bool dataAbove64K = false;
};

// Looks only at the count and address of each record and joins a record to the run before it
// when it starts at the run's next address (16-bit, wrapping). A run is reported when a record
// breaks it or the text ends, and only if it holds at least one byte. The extended-address
// records (types 2 and 4) and the start-address records (types 3 and 5) hold no memory and are
// not in the map; records behind an extended address other than 0 lie above 64 KB and are left
// out too. Every other type counts. A record mark whose count or address has no hex digit is not
// a record and is passed over.
MemoryMap memoryMap(std::string_view text);

}  // namespace vestra

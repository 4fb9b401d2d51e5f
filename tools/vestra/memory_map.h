#pragma once
// The pure part of the memory map utility: the contiguous address runs of HEX text, in file order.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vestra {

// The longest line of an Intel HEX file: the record mark and, as two hex digits each, the count,
// the two address bytes, the type, at most 255 data bytes and the checksum:
// 1 + 2 * (1 + 2 + 1 + 255 + 1) = 521. A longer line is refused once its 522nd character is read
// (a CR right before the line's LF does not count), so that no input needs more memory than that.
inline constexpr unsigned kLongestLine = 521;

struct Run {
    std::uint16_t first;
    std::uint16_t last;
};

// Where the text is read from: the next character, or -1 at the end.
class CharSource {
  public:
    virtual ~CharSource() = default;
    virtual int next() = 0;
};

enum class MapStatus {
    Mapped,
    NoRecord,     // not a single record in the text: it is not a HEX file
    LineTooLong,  // a line is longer than kLongestLine; the runs before it were reported
};

struct MemoryMap {
    std::vector<Run> runs;
    // Data records lay behind an extended address other than 0, above 64 KB; they are not in runs.
    bool dataAbove64K = false;
    MapStatus status = MapStatus::Mapped;
    unsigned line = 0;  // the line (1-based) that was too long
};

using RunFound = std::function<void(const Run&)>;

// Looks only at the count and address of each record and joins a record to the run before it
// when it starts at the run's next address (16-bit, wrapping). A run is reported when a record
// breaks it or the text ends, and only if it holds at least one byte. The extended-address
// records (types 2 and 4) and the start-address records (types 3 and 5) hold no memory and are
// not in the map; records behind an extended address other than 0 lie above 64 KB and are left
// out too. Every other type counts. A record mark whose count or address has no hex digit is not
// a record and is passed over.
//
// The text is read one character at a time and each run is handed to runFound as soon as it is
// closed, so that nothing grows with the input; the runs of the result stay empty.
MemoryMap memoryMap(CharSource& input, const RunFound& runFound);
// The same for a text in memory, with the runs collected in the result.
MemoryMap memoryMap(std::string_view text);

}  // namespace vestra

#pragma once
// A line added to the end of a log file that must survive whatever comes next (a kill, a power
// cut): the folders are made as needed, the line goes in with one write under an exclusive lock,
// so that programs that share the file never mix their lines, and the file (and, when the write
// made it, its folder) is flushed to the disk before the call returns. Lines already in the file
// are never rewritten, so a failure leaves them as they were.
#include <filesystem>
#include <string_view>

#include "platform/file_writer.h"

namespace tolmak {

// Appends the text and a CR LF, as every text file of the program ends its lines; empty on
// success, else what failed.
WriteOutcome appendLineSynced(const std::filesystem::path& name, std::string_view text);

}  // namespace tolmak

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

struct AppendRules {
    // Written before the line, in the same write, when the file is empty (a CSV's header).
    std::string_view headerWhenEmpty;
    // Whether missing folders are made; when not, a missing folder is a failure.
    bool makeFolders = true;
};

// Appends the text and a CR LF, as every text file of the program ends its lines; empty on
// success, else what failed.
WriteOutcome appendLineSynced(const std::filesystem::path& name, std::string_view text,
                              const AppendRules& rules = {});

// Whether a line could be appended to the file (created when missing, as an append would):
// the same opening and checks as appendLineSynced, without writing. Asked before work that ends
// in an append.
WriteOutcome appendableCheck(const std::filesystem::path& name, const AppendRules& rules = {});

}  // namespace tolmak

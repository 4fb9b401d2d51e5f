#include "batch/batch_lines.h"

#include <cstdio>

#include "batch/plain_front_end.h"

namespace tolmak {

bool shownWhenQuiet(PlainLine kind) {
    switch (kind) {
        case PlainLine::Progress:
        case PlainLine::Information:
        case PlainLine::Success:
            return false;
        case PlainLine::Warning:
        case PlainLine::Failure:
        case PlainLine::GivenValue:
            return true;
    }
    return true;
}

void batchLine(PlainLine kind, const std::string& text) {
    if (auto* plain = dynamic_cast<PlainFrontEnd*>(&frontEnd())) {
        plain->line(kind, text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool writeStandardOutput(const std::string& text) {
    if (std::ferror(stdout)) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

}  // namespace tolmak

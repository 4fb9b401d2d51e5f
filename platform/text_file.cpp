#include "platform/text_file.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace tolmak {

namespace {

// The entry of a folder whose name equals the wanted one, or else matches it without regard to
// case (the first such in name order).
std::optional<std::string> matchInFolder(const fs::path& folder, const std::string& wanted) {
    std::error_code ec;
    const fs::path searched = folder.empty() ? fs::path(".") : folder;
    if (fs::exists(searched / wanted, ec)) return wanted;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(searched, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (strcasecmp(candidate.c_str(), wanted.c_str()) == 0) matches.push_back(candidate);
    }
    if (matches.empty()) return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

}  // namespace

// Every part of the path matched without regard to case, as names that come back upper-cased
// from the settings file carry their folders upper-cased too. Empty when a part is missing.
std::optional<fs::path> resolveParts(const fs::path& name) {
    fs::path found = name.root_path();
    for (const fs::path& part : name.relative_path()) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..") {
            found /= part;
            continue;
        }
        auto match = matchInFolder(found, text);
        if (!match) return std::nullopt;
        found /= *match;
    }
    return found;
}

std::optional<fs::path> findExisting(const fs::path& name) {
    std::error_code ec;
    if (name.empty()) return std::nullopt;
    if (fs::is_regular_file(name, ec)) return name;
    auto found = resolveParts(name);
    if (!found || !fs::is_regular_file(*found, ec)) return std::nullopt;
    return found;
}

TextReader::~TextReader() {
    close();
}

std::string textProblemText(TextProblem problem) {
    switch (problem) {
        case TextProblem::None:
            return "";
        case TextProblem::NotOpened:
            return "cannot be opened";
        case TextProblem::LineTooLong:
            return "has a line longer than " + std::to_string(kLongestTextLine) + " characters";
        case TextProblem::TooManyLines:
            return "has more than " + std::to_string(kMostTextLines) + " lines";
    }
    return "";
}

bool TextReader::open(const fs::path& name) {
    close();
    lineTooLong_ = false;
    auto found = findExisting(name);
    if (!found) return false;
    file_ = std::fopen(found->c_str(), "rb");
    return file_ != nullptr;
}

void TextReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::optional<std::string> TextReader::readLine() {
    if (lineTooLong_) return std::nullopt;
    return readLineWithin(kLongestTextLine, lineTooLong_);
}

std::optional<std::string> TextReader::readLineWithin(std::size_t maxLength, bool& tooLong) {
    tooLong = false;
    if (!file_) return std::nullopt;
    std::string line;
    int c = std::fgetc(file_);
    if (c == EOF) return std::nullopt;
    // One character more than the limit is kept, as it may be the CR of the line end.
    while (c != EOF && c != '\n') {
        if (line.size() > maxLength) {
            tooLong = true;
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
        c = std::fgetc(file_);
    }
    // The CR of a CR LF, or of a last line that ends in CR alone, is not part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLength) {
        tooLong = true;
        return std::nullopt;
    }
    return line;
}

int TextReader::readChar() {
    if (!file_) return -1;
    int c = std::fgetc(file_);
    return c == EOF ? -1 : c;
}

bool TextReader::atEnd() {
    if (!file_) return true;
    int c = std::fgetc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

std::optional<std::vector<std::string>> readTextLines(const fs::path& name, TextProblem* problem) {
    TextProblem found = TextProblem::None;
    TextReader reader;
    std::vector<std::string> lines;
    if (!reader.open(name)) {
        found = TextProblem::NotOpened;
    } else {
        while (auto line = reader.readLine()) {
            if (lines.size() == kMostTextLines) {
                found = TextProblem::TooManyLines;
                break;
            }
            lines.push_back(std::move(*line));
        }
        if (reader.lineTooLong()) found = TextProblem::LineTooLong;
    }
    if (problem) *problem = found;
    if (found != TextProblem::None) return std::nullopt;
    return lines;
}

fs::path writeTarget(const fs::path& name) {
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    if (auto found = findExisting(name)) return *found;
    // A new file goes into the folder that the name's folder part matches.
    if (name.has_parent_path() && !fs::exists(name.parent_path(), ec)) {
        if (auto folder = resolveParts(name.parent_path())) return *folder / name.filename();
    }
    return name;
}

}  // namespace tolmak

#pragma once
// DOS text files on Linux: everything written ends its lines in CR LF, every reader also takes LF
// alone, names are found whatever their case, and files holding the user's data are replaced
// whole through the one writer of file_writer.h.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_writer.h"

namespace tolmak {

// The path under which an existing file can be opened: the name itself when it exists, else the
// one entry of its folder whose name matches it without regard to case (the first in name order
// when several do). Empty when there is none.
std::optional<std::filesystem::path> findExisting(const std::filesystem::path& name);

// The longest line that any text file of the program may hold (its line end not counted): far
// more than a HEX record, a DEVICE.INI line, a settings or SN.INI line needs, and so little that
// no file can make a reader hold much. A longer line is never read whole: each reader refuses
// the file in its own way.
inline constexpr std::size_t kLongestTextLine = 4096;
// The most lines readTextLines takes (DEVICE.INI holds a few hundred).
inline constexpr std::size_t kMostTextLines = 8192;

// Why a text file was not read whole.
enum class TextProblem { None, NotOpened, LineTooLong, TooManyLines };
// The reason in words, after the file's name: "has a line longer than 4096 characters".
std::string textProblemText(TextProblem problem);

// Reads a text file line by line; a line ends at LF, and a CR right before the LF is dropped.
class TextReader {
  public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens the file (with the case fallback); false when it cannot be opened.
    bool open(const std::filesystem::path& name);
    bool isOpen() const { return file_ != nullptr; }
    void close();
    // The next line, or nothing at the end of the file. A last line without its line end counts.
    // A line longer than kLongestTextLine ends the reading too: nothing is returned from then
    // on, and lineTooLong() says so.
    std::optional<std::string> readLine();
    bool lineTooLong() const { return lineTooLong_; }
    // The same for a line of at most maxLength characters (its line end not counted). A longer
    // line is read no further than one character past the limit, so that no line of any length
    // is held in memory: tooLong is set and nothing is returned.
    std::optional<std::string> readLineWithin(std::size_t maxLength, bool& tooLong);
    // The next character, or -1 at the end of the file.
    int readChar();
    bool atEnd();

  private:
    std::FILE* file_ = nullptr;
    bool lineTooLong_ = false;
};

// Reads all lines of a text file: nothing when it cannot be opened, holds a line longer than
// kLongestTextLine or more than kMostTextLines lines; problem (when given) says which.
std::optional<std::vector<std::string>> readTextLines(const std::filesystem::path& name,
                                                      TextProblem* problem = nullptr);

// The target of a write: an existing file of that name in another case is replaced, so that a name
// typed in upper case does not create a second file beside the lower-case one.
std::filesystem::path writeTarget(const std::filesystem::path& name);

}  // namespace tolmak

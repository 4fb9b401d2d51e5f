#pragma once
// The one way the program writes a file (the settings file, SN.INI, HEX files): the new contents
// go to a temporary file of a unique name in the target's folder, are flushed to the disk, and
// the temporary file is renamed over the target, whose folder is then flushed too; so a power
// cut, a full disk or a kill leaves the old file or the new one, never a mixture, and never a
// temporary file behind.
//
// A symbolic link is followed (links to links too) and the file it points to is replaced, so a
// shared file reached through a link stays shared. A target that exists and is not a regular
// file (a folder, a FIFO, a device, a socket) is refused, as is a read-only one.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolmak {

// Why a write failed: the system's error number and the reason in words, with the file.
struct WriteFailure {
    int error = 0;  // an errno value; 0 while nothing failed
    std::string reason;
    std::filesystem::path file;  // the file that was to be written, links followed
    // "FILE: reason", for a message.
    std::string text() const;
};

class ReplacingWriter {
  public:
    // Checks the target and creates the temporary file; ok() tells whether that worked.
    explicit ReplacingWriter(const std::filesystem::path& name);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;

    bool ok() const { return file_ != nullptr && failure_.error == 0; }
    // Writes the text and a CR LF.
    void writeLine(std::string_view text);
    // Writes the text as it is.
    void write(std::string_view text);
    // Flushes, syncs and renames; false (and the old file untouched) when anything failed.
    bool commit();
    // The errno of the step that failed (0 while nothing failed).
    int error() const { return failure_.error; }
    // What failed and why.
    const WriteFailure& failure() const { return failure_; }
    // The file that is replaced: the name with its links followed.
    const std::filesystem::path& target() const { return target_; }

  private:
    void fail(int error, std::string reason = {});
    void discard();

    std::filesystem::path target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;  // where the signal path finds the temporary name
    bool replacing_ = false;
    unsigned oldMode_ = 0;
    WriteFailure failure_;
};

// Writes the text whole in place of the file named. Empty on success, else what failed.
struct WriteOutcome {
    bool ok = false;
    WriteFailure failure;
    explicit operator bool() const { return ok; }
};
WriteOutcome replaceFileContents(const std::filesystem::path& name, std::string_view text);

// The reason a file of that name could not be replaced, checked without writing anything
// (links followed, the kind of file, read-only, the folder missing); nothing when it could be.
// For a caller that must know before it starts work that ends in the write.
std::optional<WriteFailure> replaceRefusal(const std::filesystem::path& name);

// For the exit hooks and tests: removes every temporary file still open; async-signal-safe.
void removeTemporaryFilesFromSignal();

}  // namespace tolmak

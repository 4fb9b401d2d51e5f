// A file that replaces another reaches the disk before its name does: the new contents are
// synced before the rename puts them in the old file's place, so that a crash after the rename
// never leaves an empty or half-written file under the name. This test program stands in for
// the system's fsync and rename and records the order the writer calls them in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_writer.h"

namespace fs = std::filesystem;

namespace {

struct Call {
    std::string what;  // "fsync" or "rename"
    fs::path path;     // the file synced, or the name renamed from
};
std::vector<Call>* gCalls = nullptr;

fs::path pathOfDescriptor(int fd) {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? fs::path() : path;
}

}  // namespace

extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    if (gCalls) gCalls->push_back({"fsync", pathOfDescriptor(fd)});
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    using Real = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    if (gCalls) gCalls->push_back({"rename", fs::weakly_canonical(from)});
    return real(from, to);
}

namespace tolmak {
namespace {

class FileSync : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tolmak-sync-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        folder_ = fs::canonical(folder_);
        gCalls = &calls_;
    }
    void TearDown() override {
        gCalls = nullptr;
        fs::remove_all(folder_);
    }

    // The file renamed into place was synced before the rename, after its last write.
    void expectSyncedBeforeRename(const std::string& what) {
        std::size_t renamed = calls_.size();
        for (std::size_t i = 0; i < calls_.size(); ++i)
            if (calls_[i].what == "rename") renamed = i;
        ASSERT_LT(renamed, calls_.size()) << what << ": no rename";
        bool synced = false;
        for (std::size_t i = 0; i < renamed; ++i)
            synced =
                synced || (calls_[i].what == "fsync" && calls_[i].path == calls_[renamed].path);
        EXPECT_TRUE(synced) << what << ": " << calls_[renamed].path << " renamed unsynced";
    }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    std::vector<Call> calls_;
};

TEST_F(FileSync, ANewFileAndAReplacedOneAreSyncedBeforeTheirRename) {
    const fs::path file = folder_ / "board.hex";
    for (const char* what : {"new file", "replaced file"}) {
        calls_.clear();
        const std::string text = std::string(":00000001FF ") + what + "\r\n";
        ASSERT_TRUE(replaceFileContents(file, text)) << what;
        EXPECT_EQ(contents(file), text) << what;
        expectSyncedBeforeRename(what);
    }
    // The same through the writer a line at a time.
    calls_.clear();
    ReplacingWriter writer(file);
    writer.writeLine("SerialNumber= 7 ");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(contents(file), "SerialNumber= 7 \r\n");
    expectSyncedBeforeRename("line writer");
}

}  // namespace
}  // namespace tolmak

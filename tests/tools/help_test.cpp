// Both tools answer -h and --help with the usage text they print when no name is given, and end
// well; a file of such a name is still reachable as ./-h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_text.h"
#include "tool_runner.h"

namespace tools_test {
namespace {

TEST(ToolHelp, HelpOptionsPrintTheUsageAndSucceed) {
    for (const std::string program : {REORDER_EXE, VESTRA_EXE}) {
        TempDir dir;
        const ToolRun usage = runTool(program, {}, dir.path());
        ASSERT_EQ(usage.exitCode, 1) << program;
        ASSERT_FALSE(usage.out.empty()) << program;
        for (const std::string option : {"-h", "--help"}) {
            const ToolRun help = runTool(program, {option}, dir.path());
            EXPECT_EQ(help.exitCode, 0) << program << " " << option;
            EXPECT_EQ(help.out, usage.out) << program << " " << option;
            EXPECT_EQ(help.err, "") << program << " " << option;
            // Nothing is read or written under the option's name.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << program << " " << option;
        }
    }
}

TEST(ToolHelp, AFileNamedLikeTheOptionIsReadThroughItsPath) {
    TempDir dir;
    writeFile(dir / "-h",
              hexRecord(0, patternBytes(0, 16), kDataType) + "\r\n" + kEndRecord + "\r\n");
    const ToolRun map = runTool(VESTRA_EXE, {"./-h"}, dir.path());
    EXPECT_EQ(map.exitCode, 0) << map.out;
    EXPECT_EQ(map.out, "0000 - 000F\n");
}

}  // namespace
}  // namespace tools_test

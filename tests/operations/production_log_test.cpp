// The production log: one CSV line per device command, whole and in order, from the full-screen
// program's commands as from batch mode.
#include "operations/production_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "command_bench.h"
#include "image/hex_text.h"
#include "operations/status_lines.h"
#include "shell_core/settings.h"

namespace tolmak::testing {
namespace {

// The fields of a CSV line as the log writes it (quoted fields unquoted).
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> fileLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.ends_with("\r")) << "CR LF line ends: " << line;
        if (line.ends_with("\r")) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(ProductionLogLine, FieldsWithCommasOrQuotesAreQuotedAndReadBackWhole) {
    ProductionRecord r;
    r.time = "2027-01-05 06:01:02";
    r.command = "program";
    r.device = "PIC16F84A";
    r.result = "hardware fault";
    r.exitCode = 3;
    r.seconds = 1.25;
    const struct {
        std::string config;
        bool quoted;
    } cases[] = {{"3FF1", false}, {"3F30 3FFC", false}, {"a,b", true}, {"say \"x\"", true}};
    for (const auto& c : cases) {
        r.config = c.config;
        const std::string line = productionLogLine(r);
        const auto fields = csvFields(line);
        ASSERT_EQ(fields.size(), csvFields(kProductionLogHeader).size()) << line;
        EXPECT_EQ(fields[7], c.config) << line;
        EXPECT_EQ(line.find('"') != std::string::npos, c.quoted) << line;
        EXPECT_EQ(fields[8], "hardware fault");
        EXPECT_EQ(fields[9], "3");
        EXPECT_EQ(std::stod(fields[10]), 1.2) << "one decimal, as the closing line gives it";
    }
}

using ProductionLogFile = ProgramFolder;

TEST_F(ProductionLogFile, TheHeaderComesOnceAndWhatIsNoRegularFileIsRefused) {
    ProductionRecord r;
    r.command = "verify";
    const auto file = folder_ / "bench.csv";
    EXPECT_FALSE(productionLogProblem(file).has_value());
    ASSERT_FALSE(appendProductionLog(file, r).has_value());
    r.command = "read";
    ASSERT_FALSE(appendProductionLog(file, r).has_value());
    const auto lines = fileLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kProductionLogHeader);
    EXPECT_EQ(csvFields(lines[1])[1], "verify");
    EXPECT_EQ(csvFields(lines[2])[1], "read");

    // A file of the user's that already holds text gets no header in its middle.
    std::ofstream(folder_ / "old.csv", std::ios::binary) << "earlier\r\n";
    ASSERT_FALSE(appendProductionLog(folder_ / "old.csv", r).has_value());
    EXPECT_EQ(fileLines(folder_ / "old.csv").size(), 2u);

    // A folder, a FIFO nobody reads (which must not block) and a missing folder.
    std::filesystem::create_directory(folder_ / "dir.csv");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.csv").c_str(), 0600), 0);
    for (const char* name : {"dir.csv", "fifo.csv", "missing/bench.csv"}) {
        EXPECT_TRUE(productionLogProblem(folder_ / name).has_value()) << name;
        EXPECT_TRUE(appendProductionLog(folder_ / name, r).has_value()) << name;
    }
}

class ProductionLogCommands : public CommandBench {};

TEST_F(ProductionLogCommands, EachFunctionKeyCommandAppendsItsLineWithTheExitCodeOfBatchMode) {
    auto& part = select("PIC16F84A");
    gSettings.LogFile = "bench.csv";
    std::ofstream(folder_ / "SN.INI", std::ios::binary)
        << "SerialNumber= 7 \r\nStartLocation= 10 \r\nLenght= 1 \r\n";
    ProgramCommand();
    StatusPanel();
    const std::string checksum = FormatHex(static_cast<int>(Checksum & 0xFFFF), 4);
    const std::string config = FormatHex(gImage.ConfigWord, 4);
    // (A verify would differ: the image holds the next part's number after a Program.)
    ReadCommand();
    part.setWeakCell(10);  // where the serial number goes
    ProgramCommand();
    gSettings.LogFile.clear();
    BlankCheckCommand();  // not logged any more

    const auto lines = fileLines(folder_ / "bench.csv");
    ASSERT_EQ(lines.size(), 4u);
    const auto header = csvFields(lines[0]);
    const struct {
        const char* command;
        const char* serial;
        const char* result;
        const char* exitCode;
    } cases[] = {
        {"program", "7", "ok", "0"}, {"read", "", "ok", "0"}, {"program", "8", "failed", "1"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto fields = csvFields(lines[i + 1]);
        ASSERT_EQ(fields.size(), header.size()) << lines[i + 1];
        std::map<std::string, std::string> f;
        for (std::size_t k = 0; k < header.size(); ++k) f[header[k]] = fields[k];
        const auto& c = cases[i];
        EXPECT_EQ(f["command"], c.command) << lines[i + 1];
        EXPECT_EQ(f["device"], "PIC16F84A");
        EXPECT_EQ(f["device_id"], FormatHex(gDevice.DeviceId, 4));
        EXPECT_FALSE(f["revision"].empty());
        EXPECT_EQ(f["serial"], c.serial) << lines[i + 1];
        EXPECT_EQ(f["result"], c.result) << lines[i + 1];
        EXPECT_EQ(f["exit_code"], c.exitCode) << lines[i + 1];
        EXPECT_EQ(f["config"], config);
        if (i == 0) {
            EXPECT_EQ(f["checksum"], checksum);
        }
        EXPECT_EQ(f["time"].size(), std::string("2027-01-05 06:01:02").size());
    }
}

}  // namespace
}  // namespace tolmak::testing

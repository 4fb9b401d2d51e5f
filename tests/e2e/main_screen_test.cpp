// The real program in a real terminal: build/tolmak runs in a detached tmux session of 80 x 25
// in a folder of its own (a copy of the program and of DEVICE.INI, so the settings file written
// is not the build folder's), with a program assembled by gpasm on its command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

class Tmux {
  public:
    Tmux() : socket_("tolmak-e2e-" + std::to_string(getpid())) {
        config_ = "/tmp/" + socket_ + ".conf";
        // tmux's own terminal description where the system has it, else the older screen one.
        const bool tmuxTerm = std::system("infocmp tmux-256color >/dev/null 2>&1") == 0;
        std::ofstream(config_) << "set -g default-terminal "
                               << (tmuxTerm ? "tmux-256color" : "screen")
                               << "\nset -g history-limit 0\n";
    }
    ~Tmux() {
        run("kill-server");
        std::remove(config_.c_str());
    }

    // Runs a tmux command (bounded by timeout); returns its output, and its status in ok.
    std::string run(const std::string& args, bool* ok = nullptr) const {
        const std::string command = "LANG=C.UTF-8 timeout 10 tmux -u -L " + socket_ + " -f " +
                                    config_ + " " + args + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            if (ok) *ok = false;
            return output;
        }
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        const int status = pclose(pipe);
        if (ok) *ok = status == 0;
        return output;
    }

    bool start(const std::string& folder, const std::string& program) {
        bool ok = false;
        // The shell stays after the program, so that what the program left on the terminal can be
        // read.
        run("new-session -d -s e2e -x 80 -y 25 " +
                shellQuote(
                    "cd '" + folder +
                    "' || exit 1; before=$(stty -g); env LANG=C.UTF-8 TOLMAK_LPT1=sim " + program +
                    "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo terminal modes kept;"
                    " echo \"program status $status\"; sleep 60"),
            &ok);
        return ok;
    }

    std::vector<std::string> screen() const {
        const std::string text = run("capture-pane -p -t e2e");
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (start < text.size()) lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    std::string line(int row) const {
        const auto lines = screen();
        return row >= 1 && row <= static_cast<int>(lines.size())
                   ? lines[static_cast<std::size_t>(row - 1)]
                   : std::string();
    }

    void keys(const std::string& keyNames) const { run("send-keys -t e2e " + keyNames); }

    // Waits until the screen shows the text (on the row, or anywhere for row 0).
    bool waitFor(const std::string& text, int row = 0) const {
        return waitUntil([&] { return contains(text, row); });
    }
    bool contains(const std::string& text, int row = 0) const {
        if (row > 0) return line(row).find(text) != std::string::npos;
        for (const auto& l : screen())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    bool waitUntil(const std::function<bool()>& done) const {
        const auto deadline = Clock::now() + kWait;
        while (Clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return done();
    }
    std::string dump() const {
        std::string all;
        for (const auto& l : screen()) all += "|" + l + "\n";
        return all;
    }

  private:
    std::string socket_;
    std::string config_;
};

constexpr const char* kBlink = R"(        processor 16f84
        __config 0x3FF1
        org 0
        goto start
        org 5
start   bsf 3,5
        clrf 6
        bcf 3,5
loop    incf 6,f
        goto loop
        org 0x2100
        de 1,2,3
        end
)";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MainScreenE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        bool ok = false;
        tmux_.run("-V", &ok);
        if (!ok) GTEST_SKIP() << "tmux cannot run here";
        if (std::system("command -v gpasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gpasm";
        folder_ = fs::temp_directory_path() / ("tolmak-e2e-main-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(DEVICE_INI_PATH, folder_ / "DEVICE.INI");
        std::ofstream(folder_ / "blink.asm") << kBlink;
        const std::string assemble = "cd '" + folder_.string() +
                                     "' && gpasm -p p16f84 blink.asm >/dev/null 2>&1 && "
                                     "mv blink.hex BLINK.HEX";
        ASSERT_EQ(std::system(assemble.c_str()), 0);
        ASSERT_TRUE(tmux_.start(folder_.string(), "./tolmak BLINK.HEX"));
        ASSERT_TRUE(tmux_.waitFor("CkSum:")) << tmux_.dump();
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    // The chooser's number of a device: its place among the device lines of DEVICE.INI.
    int deviceNumber(const std::string& name) const {
        std::ifstream in(folder_ / "DEVICE.INI");
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && (line[0] == ';' || line[0] == 'F')) continue;
            if (line.compare(0, name.size() + 1, name + " ") == 0) return number;
            ++number;
        }
        return -1;
    }
    fs::path settingsFile() const {
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "DEVICE.INI" && name.size() > 4 && name.substr(name.size() - 4) == ".INI")
                return entry.path();
        }
        return {};
    }
    Tmux tmux_;
    fs::path folder_;
};

TEST_F(MainScreenE2E, ViewsMenusEditingClearReloadAboutAndExit) {
    const Tmux& t = tmux_;
    EXPECT_TRUE(t.contains("TOLMAK Programmer for PIC16Xxx", 1)) << t.dump();
    EXPECT_TRUE(t.contains("PIC16C84", 1)) << t.dump();
    EXPECT_TRUE(t.contains("Simulated programmer", 25)) << t.dump();
    EXPECT_TRUE(t.contains(" BLINK.HEX ", 3)) << t.dump();
    EXPECT_TRUE(t.contains("0000: 2805 3FFF 3FFF 3FFF 3FFF 1683 0186 1283", 4)) << t.dump();
    EXPECT_TRUE(t.contains("0008: 0A86 2808 3FFF", 5)) << t.dump();
    EXPECT_TRUE(t.contains("00: 01 02 03 FF", 18)) << t.dump();
    // 3FF1 with the bits of 3FE0, the six words and 1018 blank words of 3FFF.
    EXPECT_TRUE(t.contains("CkSum: 4116", 9)) << t.dump();
    EXPECT_TRUE(t.contains("F9 Erase", 21)) << t.dump();

    // PgDn and the arrows page the program view.
    t.keys("NPage");
    ASSERT_TRUE(t.waitFor("0058: ", 4)) << t.dump();
    t.keys("Down");
    ASSERT_TRUE(t.waitFor("00B0: ", 4)) << t.dump();
    t.keys("PPage Up");
    ASSERT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();

    // Alt+F opens File; the arrows move in it and do not page; Esc closes it.
    t.keys("M-f");
    ASSERT_TRUE(t.waitFor("Open Program", 3)) << t.dump();
    t.keys("Down Down");
    t.keys("Escape");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Open Program", 3); })) << t.dump();
    EXPECT_TRUE(t.contains("0000: 2805", 4)) << t.dump();

    // Ctrl+Space makes the bar active; Enter opens File; Edit Program edits a word.
    t.keys("C-Space Enter");
    ASSERT_TRUE(t.waitFor("Edit Program", 8)) << t.dump();
    t.keys("Down Down Down Down Enter");
    ASSERT_TRUE(t.waitFor("Address:")) << t.dump();
    t.keys("00A Tab 1234 Enter");
    ASSERT_TRUE(t.waitFor("00B")) << t.dump();
    t.keys("Escape");
    ASSERT_TRUE(t.waitFor("0008: 0A86 2808 1234", 5)) << t.dump();

    // F11 clears the image; F12 loads the file again.
    t.keys("F11");
    ASSERT_TRUE(t.waitFor("0000: 3FFF 3FFF", 4)) << t.dump();
    EXPECT_TRUE(t.contains(" PROGRAM DATA ", 3)) << t.dump();
    t.keys("F12");
    ASSERT_TRUE(t.waitFor("0000: 2805", 4)) << t.dump();
    EXPECT_TRUE(t.contains(" BLINK.HEX ", 3)) << t.dump();

    // About opens and closes.
    t.keys("M-f a");
    ASSERT_TRUE(t.waitFor("Release 3.63 - January 2000")) << t.dump();
    t.keys("Enter");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Release 3.63"); })) << t.dump();

    // F10 ends the program: the settings written, the terminal as it was.
    t.keys("F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_TRUE(t.contains("terminal modes kept")) << t.dump();
    EXPECT_FALSE(t.contains("TOLMAK Programmer")) << t.dump();
    const fs::path settings = settingsFile();
    ASSERT_FALSE(settings.empty());
    EXPECT_NE(readAll(settings).find("LastUsedProgFile=BLINK"), std::string::npos)
        << readAll(settings);
}

// The dialogs reached through their keys and menus: the device by its number (F3), a fuse (F2),
// a file from a folder of several (F1), a save under a typed name, and a setting kept across runs.
TEST_F(MainScreenE2E, DialogsThroughKeysAndMenus) {
    const Tmux& t = tmux_;
    const int number = deviceNumber("PIC16F877");
    ASSERT_GE(number, 0);
    EXPECT_FALSE(t.contains("BOD:")) << t.dump();
    t.keys("F3");
    ASSERT_TRUE(t.waitFor("Device:")) << t.dump();
    t.keys(std::to_string(number) + " Enter");
    ASSERT_TRUE(t.waitFor("PIC16F877", 1)) << t.dump();
    ASSERT_TRUE(t.waitFor("BOD:")) << t.dump();
    EXPECT_TRUE(t.contains("WDT:   On")) << t.dump();

    // F2: the first hardware box is the watchdog.
    t.keys("F2");
    ASSERT_TRUE(t.waitFor("Watchdog Timer")) << t.dump();
    t.keys("Tab Space Enter");
    ASSERT_TRUE(t.waitFor("WDT:   Off")) << t.dump();

    // F1: the list of the folder's HEX files, sorted by character code.
    fs::copy_file(folder_ / "BLINK.HEX", folder_ / "second.hex");
    fs::copy_file(folder_ / "BLINK.HEX", folder_ / "Third.HEX");
    t.keys("F1");
    ASSERT_TRUE(t.waitFor("Open Program File")) << t.dump();
    EXPECT_TRUE(t.contains("BLINK.HEX", 6)) << t.dump();
    EXPECT_TRUE(t.contains("Third.HEX", 7)) << t.dump();
    EXPECT_TRUE(t.contains("second.hex", 8)) << t.dump();
    t.keys("Down Down Enter");
    ASSERT_TRUE(t.waitUntil([&] {
        return t.contains("second.hex", 3) || t.contains("SECOND.HEX", 3);
    })) << t.dump();
    EXPECT_TRUE(t.contains("0000: 2805", 4)) << t.dump();

    // File > Save Program: the name typed in front of the offered extension.
    t.keys("M-f s");
    ASSERT_TRUE(t.waitFor("Save Program File")) << t.dump();
    EXPECT_TRUE(t.contains("File: .hex")) << t.dump();
    t.keys("saved Enter");
    ASSERT_TRUE(t.waitUntil([&] { return fs::exists(folder_ / "saved.hex"); })) << t.dump();
    EXPECT_NE(readAll(folder_ / "saved.hex").find(":080000000528FF3FFF3FFF3F11"), std::string::npos)
        << readAll(folder_ / "saved.hex");

    // Settings > Other: Verify off, kept through Exit and a new start.
    t.keys("M-s o");
    ASSERT_TRUE(t.waitFor("Verify [ON|OFF]")) << t.dump();
    t.keys("Tab Down Down Down Down Space Enter");
    ASSERT_TRUE(t.waitUntil([&] { return !t.contains("Verify [ON|OFF]"); })) << t.dump();
    t.keys("F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
    EXPECT_NE(readAll(settingsFile()).find("AutoVerify=Off"), std::string::npos);
    t.run("kill-session -t e2e");
    ASSERT_TRUE(tmux_.start(folder_.string(), "./tolmak"));
    ASSERT_TRUE(t.waitFor("F10 Exit")) << t.dump();
    EXPECT_TRUE(t.contains("PIC16F877", 1)) << t.dump();
    t.keys("M-s o");
    ASSERT_TRUE(t.waitFor("Verify [ON|OFF]")) << t.dump();
    EXPECT_TRUE(t.contains("( ) Verify [ON|OFF]")) << t.dump();
    EXPECT_FALSE(t.contains("( ) Save On Exit")) << t.dump();
    t.keys("Escape F10");
    ASSERT_TRUE(t.waitFor("program status 0")) << t.dump();
}

}  // namespace

#pragma once
// The steps that users' sessions of the whole program share: a program file for a device, a
// device command run up to its result, a box closed, the image saved and read back, the saved
// file compared with the original.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "session.h"

namespace tolmak::e2e {

// A fixture of the build with the device-name line that TOLMAK puts at the end of a program
// file, so that loading it makes that device current.
inline void copyProgramFor(Session& s, const std::string& fixture, const std::string& device) {
    s.copyFixture(fixture);
    writeFile(s.path(fixture), readFile(s.path(fixture)) + ";" + device + "\r\n");
}

// srec_cmp over the address ranges the original file holds (srec_info lists them), with the
// device-name line of the saved file left out: the saved file may add blank words around them.
inline ::testing::AssertionResult sameDataAs(const std::filesystem::path& original,
                                             const std::filesystem::path& saved,
                                             const std::string& excluded = "") {
    std::string kept;
    std::istringstream lines(readFile(saved));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with(";")) kept += line + "\n";
    const std::filesystem::path plain = saved.string() + ".plain";
    writeFile(plain, kept);
    const auto info = runCommand("srec_info " + shellQuote(original.string()) + " -intel");
    std::string crop;
    const std::regex range("([0-9A-F]{4,8}) - ([0-9A-F]{4,8})");
    for (std::sregex_iterator it(info.output.begin(), info.output.end(), range), end; it != end;
         ++it) {
        crop += " 0x" + (*it)[1].str() + " " +
                std::to_string(std::stoul((*it)[2].str(), nullptr, 16) + 1);
    }
    if (crop.empty()) return ::testing::AssertionFailure() << "no ranges: " << info.output;
    const std::string exclude = excluded.empty() ? "" : " -exclude " + excluded;
    const auto compared =
        runCommand("srec_cmp " + shellQuote(original.string()) + " -intel" + exclude + " " +
                   shellQuote(plain.string()) + " -intel -crop" + crop + exclude);
    if (compared.status != 0)
        return ::testing::AssertionFailure() << compared.output << "\n" << readFile(saved);
    return ::testing::AssertionSuccess();
}

class SessionSteps : public ::testing::Test {
  protected:
    void SetUp() override { TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here"); }

    // Starts the program on a program file and waits for its main screen with the device named.
    void startOn(Session& s, const std::string& file, const std::string& device) {
        ASSERT_TRUE(s.start(file)) << "tmux did not start";
        ASSERT_TRUE(s.waitFor(device, 1)) << s.dump();
        ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    }

    // The insert picture that precedes a device command, answered with Continue, once.
    static bool insertPictureShown(const Session& s) {
        return s.contains("Insert PIC this way !!!") || s.contains("Use an adaptor !!!");
    }
    // Presses the key of a device command and waits until the state is reached, taking the
    // insert picture with Continue on the way where it is shown.
    static ::testing::AssertionResult command(Session& s, const std::string& key,
                                              const std::function<bool()>& reached,
                                              const std::string& what) {
        s.keys(key);
        const bool seen = s.waitUntil([&] {
            if (insertPictureShown(s)) {
                s.keys("Enter");
                s.waitUntil([&] { return !insertPictureShown(s); });
            }
            return reached();
        });
        if (!seen)
            return ::testing::AssertionFailure() << key << " gave no " << what << "\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // The same, up to the box that shows the command's result.
    static ::testing::AssertionResult command(Session& s, const std::string& key,
                                              const std::string& result) {
        return command(
            s, key, [&] { return s.contains(result); }, result);
    }
    // Starts a device command and answers the insert picture; what the command does next is
    // left to the keys that follow (the program takes them once the command has ended).
    static ::testing::AssertionResult startCommand(Session& s, const std::string& key) {
        s.keys(key);
        if (!s.waitUntil([&] { return insertPictureShown(s); }))
            return ::testing::AssertionFailure() << key << " showed no insert picture\n"
                                                 << s.dump();
        s.keys("Enter");
        if (!s.waitUntil([&] { return !insertPictureShown(s); }))
            return ::testing::AssertionFailure() << "the insert picture stayed\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Closes the box on the screen with the key and waits until its text is gone.
    static ::testing::AssertionResult close(Session& s, const std::string& text,
                                            const std::string& key = "Enter") {
        s.keys(key);
        if (!s.waitGone(text))
            return ::testing::AssertionFailure() << text << " stayed\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Saves the image through File, Save Program under the name; the name field starts with the
    // extension (the settings' ProgramExtension, taken from the file loaded), the cursor before
    // it. Gives the saved file's path.
    static std::filesystem::path saveProgramAs(Session& s, const std::string& name) {
        s.keys("M-f");
        EXPECT_TRUE(s.waitFor("Save Program")) << s.dump();
        s.keys("s");
        EXPECT_TRUE(s.waitFor("Save Program File")) << s.dump();
        s.type(name);
        EXPECT_TRUE(close(s, "Save Program File"));
        std::filesystem::path saved;
        EXPECT_TRUE(s.waitUntil([&] {
            for (const auto& entry : std::filesystem::directory_iterator(s.folder()))
                if (entry.path().stem() == name && entry.path().extension() != ".plain")
                    saved = entry.path();
            return !saved.empty();
        })) << s.dump();
        return saved;
    }
    // Makes the device current through the chooser (F3) by the number it lists the device
    // under, paging to the second page when the first does not list it.
    static ::testing::AssertionResult chooseDevice(Session& s, const std::string& name) {
        s.keys("F3");
        if (!s.waitFor("Device:"))
            return ::testing::AssertionFailure() << "no chooser\n" << s.dump();
        const std::regex entry("([0-9]+): " + name + "( |$)");
        std::string number;
        const auto listed = [&] {
            for (const std::string& row : s.screen()) {
                std::smatch found;
                if (std::regex_search(row, found, entry)) number = found[1];
            }
            return !number.empty();
        };
        if (!listed()) {
            s.keys("Down");
            if (!s.waitUntil(listed))
                return ::testing::AssertionFailure() << name << " is not listed\n" << s.dump();
        }
        s.type(number);
        s.keys("Enter");
        if (!s.waitFor(name + " ", 1))
            return ::testing::AssertionFailure() << name << " was not made current\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Opens the one program file of the session's folder through the file list (F1), and waits
    // for the program view to be titled with its name.
    static ::testing::AssertionResult openOnlyProgramFile(Session& s, const std::string& name) {
        s.keys("F1");
        if (!s.waitFor("Open Program File"))
            return ::testing::AssertionFailure() << "no file list\n" << s.dump();
        if (!s.waitFor(name, 6))
            return ::testing::AssertionFailure() << name << " is not listed\n" << s.dump();
        s.keys("Enter");
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!s.waitUntil([&] { return s.contains(name, 3) || s.contains(upper, 3); }))
            return ::testing::AssertionFailure() << name << " was not loaded\n" << s.dump();
        return ::testing::AssertionSuccess();
    }
    // Clears the image (F11), pages the program view away from its start and reads the part
    // back into the image (F6): the read is over when the view shows the first row again, as a
    // finished Read opens it at 0000.
    void clearAndReadBack(Session& s, const std::string& blankRow) {
        s.keys("F11");
        ASSERT_TRUE(s.waitFor(blankRow)) << s.dump();
        readBack(s);
    }
    void readBack(Session& s) {
        s.keys("NPage");
        ASSERT_TRUE(s.waitUntil([&] { return !s.contains("0000: ", 4); })) << s.dump();
        ASSERT_TRUE(command(
            s, "F6", [&] { return s.contains("0000: ", 4); }, "view at 0000"));
        ASSERT_TRUE(s.waitFor("PROGRAM DATA", 3)) << s.dump();
    }
};

}  // namespace tolmak::e2e

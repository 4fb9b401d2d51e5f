#pragma once
// What the batch tests share about a child run of the program: its result, and the small file
// helpers for its folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolmak::batch_test {

// A run killed, or ended by a signal, has no exit code.
constexpr int kKilled = -1;

struct ChildRun {
    int exitCode = kKilled;
    std::string out, err;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tolmak::batch_test

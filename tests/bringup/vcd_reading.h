#pragma once
// Reading a line trace back: the logic lines through sigrok-cli (which parses the dump and writes
// its own, sampled every 100 ns), the decoded string layer straight from the file (sigrok skips
// string variables).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tolmak::testing {

struct VcdChange {
    std::uint64_t time = 0;
    std::string name;
    std::string value;
};

struct SigrokDump {
    bool ok = false;
    std::string error;
    std::vector<VcdChange> changes;  // in order; a time's changes together
};

// The changes of a value change dump, by variable name: "0!", "b101 #" and "sText $" values.
inline std::vector<VcdChange> vcdChanges(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::map<std::string, std::string> names;
    std::vector<VcdChange> changes;
    std::uint64_t time = 0;
    bool definitions = true;
    std::string token;
    while (in >> token) {
        if (definitions) {
            if (token == "$var") {
                std::string type, size, id, name;
                in >> type >> size >> id >> name;
                names[id] = name;
            } else if (token == "$enddefinitions") {
                definitions = false;
            }
            continue;
        }
        if (token[0] == '$') {
            if (token == "$comment")
                while (in >> token && token != "$end") {
                }
            continue;
        }
        if (token[0] == '#') {
            time = std::stoull(token.substr(1));
            continue;
        }
        std::string value, id;
        if (token[0] == 's' || token[0] == 'b' || token[0] == 'r') {
            value = token.substr(1);
            in >> id;
        } else {
            value = token.substr(0, 1);
            id = token.substr(1);
        }
        if (names.count(id) != 0) changes.push_back({time, names[id], value});
    }
    return changes;
}

// The decoded layer in order: "command 2:LoadProgramData", "word 3FFF", the opening "-" left out.
inline std::vector<std::string> decodedFrames(const std::filesystem::path& trace) {
    std::vector<std::string> frames;
    for (const VcdChange& c : vcdChanges(trace))
        if ((c.name == "command" || c.name == "word") && c.value != "-")
            frames.push_back(c.name + " " + c.value);
    return frames;
}

inline SigrokDump readWithSigrok(const std::filesystem::path& trace,
                                 const std::filesystem::path& out) {
    SigrokDump dump;
    if (std::system("command -v sigrok-cli >/dev/null") != 0) {
        dump.error = "sigrok-cli is not installed (scripts/setup.sh installs it)";
        return dump;
    }
    std::filesystem::remove(out);
    // It warns on stderr for every string value it skips.
    const std::string command = "sigrok-cli -I vcd:downsample=100 -i '" + trace.string() +
                                "' -O vcd -o '" + out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out)) {
        dump.error = "sigrok-cli could not read " + trace.string();
        return dump;
    }
    dump.changes = vcdChanges(out);
    dump.ok = true;
    return dump;
}

// OutData as it stood at each falling edge of Clock.
inline std::vector<int> dataOutAtClockFalls(const SigrokDump& dump) {
    std::vector<int> bits;
    std::string clock = "0", out = "0";
    for (std::size_t i = 0; i < dump.changes.size();) {
        const std::uint64_t time = dump.changes[i].time;
        const std::string before = clock;
        for (; i < dump.changes.size() && dump.changes[i].time == time; ++i) {
            if (dump.changes[i].name == "Clock") clock = dump.changes[i].value;
            if (dump.changes[i].name == "OutData") out = dump.changes[i].value;
        }
        if (before == "1" && clock == "0") bits.push_back(out == "1" ? 1 : 0);
    }
    return bits;
}

}  // namespace tolmak::testing

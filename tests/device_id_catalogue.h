#pragma once
// A catalogue with the device IDs a test needs: each named device line gets the ID as its field
// 13 ("-" for none), whatever the shipped catalogue holds there, so that a test knows which of
// its parts have IDs.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tolmak::testing {

inline std::string withDeviceIds(const std::string& catalogue,
                                 const std::vector<std::pair<std::string, std::string>>& ids) {
    constexpr std::size_t kIdField = 13;
    std::istringstream in(catalogue);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const bool dos = !line.empty() && line.back() == '\r';
        if (dos) line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        for (const auto& [name, id] : ids) {
            if (fields.empty() || fields.front() != name) continue;
            if (fields.size() <= kIdField) fields.resize(kIdField + 1, "-");
            fields[kIdField] = id;
            line.clear();
            for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
        }
        out += line + (dos ? "\r\n" : "\n");
    }
    return out;
}

}  // namespace tolmak::testing

#include "shell_core/file_list.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/text_case.h"

namespace tolmak {

namespace {

constexpr std::size_t kKeptTail = 5;  // ".hex" and the character before it
constexpr const char* kEllipsis = "...";

bool lessThan(const std::string& a, const std::string& b, bool caseSensitive) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        }
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// One partition step of the sort about the middle element of positions low to high (1-based):
// the positions where the two halves end and begin, j below i.
std::pair<int, int> partitionStep(std::vector<std::string>& list, int low, int high,
                                  bool sensitive) {
    auto at = [&](int position) -> std::string& {
        return list[static_cast<std::size_t>(position - 1)];
    };
    const std::string pivot = at((low + high) / 2);
    int i = low, j = high;
    while (i <= j) {
        while (lessThan(at(i), pivot, sensitive)) ++i;
        while (lessThan(pivot, at(j), sensitive)) --j;
        if (i <= j) std::swap(at(i++), at(j--));
    }
    return {j, i};
}

}  // namespace

void SortStrings(std::vector<std::string>& list, int last, int caseSensitive) {
    last = std::min(last, static_cast<int>(list.size()));
    if (last < 2) return;
    const bool sensitive = caseSensitive != 0;
    // Sorting the smaller part first keeps the pending ranges below log2 of the count.
    std::vector<std::pair<int, int>> pending{{1, last}};
    while (!pending.empty()) {
        auto [low, high] = pending.back();
        pending.pop_back();
        while (low < high) {
            const auto [j, i] = partitionStep(list, low, high, sensitive);
            if (j - low < high - i) {
                if (i < high) pending.push_back({i, high});
                high = j;
            } else {
                if (low < j) pending.push_back({low, j});
                low = i;
            }
        }
    }
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern.size() < 2 || pattern.compare(0, 2, "*.") != 0) return false;
    const std::string extension = pattern.substr(2);
    if (extension == "*") return name.find('.') != std::string::npos;
    if (name.size() <= extension.size() + 1) return false;
    const std::size_t dot = name.size() - extension.size() - 1;
    return name[dot] == '.' && upperCase(name.substr(dot + 1)) == upperCase(extension);
}

std::vector<std::string> matchingFiles(const std::filesystem::path& folder,
                                       const std::string& pattern) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return {};
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError) continue;
        if (matchesPattern(name, pattern)) names.push_back(name);
    }
    SortStrings(names, static_cast<int>(names.size()), 1);
    return names;
}

namespace {

// The name in the width with its last `tail` characters kept after the ellipsis.
std::string cutKeeping(const std::string& name, std::size_t width, std::size_t tail) {
    const std::size_t ellipsis = std::string(kEllipsis).size();
    if (name.size() <= width || width <= tail + ellipsis) return name.substr(0, width);
    const std::size_t head = width - ellipsis - tail;
    return name.substr(0, head) + kEllipsis + name.substr(name.size() - tail);
}

}  // namespace

std::string shortenedName(const std::string& name, std::size_t width) {
    return cutKeeping(name, width, kKeptTail);
}

std::vector<std::string> shortenedNames(const std::vector<std::string>& names, std::size_t width) {
    std::vector<std::string> shown;
    for (const std::string& name : names) shown.push_back(shortenedName(name, width));
    const std::size_t ellipsis = std::string(kEllipsis).size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::size_t> same;
        for (std::size_t j = 0; j < names.size(); ++j)
            if (shown[j] == shown[i]) same.push_back(j);
        if (same.size() < 2) continue;
        // The names that would look alike keep more of their end, as little more as tells them
        // apart; a difference no cut shows leaves them as they were.
        for (std::size_t tail = kKeptTail + 1; tail + ellipsis < width; ++tail) {
            std::vector<std::string> tried;
            for (std::size_t j : same) tried.push_back(cutKeeping(names[j], width, tail));
            std::vector<std::string> sorted = tried;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
            for (std::size_t k = 0; k < same.size(); ++k) shown[same[k]] = tried[k];
            break;
        }
    }
    return shown;
}

}  // namespace tolmak

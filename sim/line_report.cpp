#include "sim/line_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sim/simulated_pic.h"

namespace tolmak::sim {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// "data=.. vdd=. vpp=. vpp2=. clk=. out=.\n"
constexpr std::size_t kLinesText = 39;

// Built by hand: formatting functions of the C library may allocate or lock.
void formatLines(const ReportedLines& l, char* text) {
    static constexpr char kPattern[] = "data=.. vdd=. vpp=. vpp2=. clk=. out=.\n";
    static_assert(sizeof kPattern - 1 == kLinesText);
    for (std::size_t i = 0; i < kLinesText; ++i) text[i] = kPattern[i];
    text[5] = kHex[l.data >> 4];
    text[6] = kHex[l.data & 0x0F];
    text[12] = l.vdd ? '1' : '0';
    text[18] = l.vpp ? '1' : '0';
    text[25] = l.vpp2 ? '1' : '0';
    text[31] = l.clk ? '1' : '0';
    text[37] = l.dataOut ? '1' : '0';
}

// Decimal digits of a number into the text; gives the number of characters.
std::size_t formatNumber(std::uint64_t n, char* text) {
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    return count;
}

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void LineReport::takeBroken(const SimulatedPic* part) {
    if (fd_ < 0 || part == nullptr) return;
    const auto& rules = part->violations();
    if (rules.size() < seen_) seen_ = 0;  // the part's records were cleared
    std::size_t length = brokenLength_.load(std::memory_order_relaxed);
    for (; seen_ < rules.size(); ++seen_) {
        const TimingViolation& v = rules[seen_];
        char line[512];
        const int n = std::snprintf(
            line, sizeof line, "broken: %s at %04Xh, measured %llu, limit %llu\n", v.rule.c_str(),
            static_cast<unsigned>(v.address), static_cast<unsigned long long>(v.measured),
            static_cast<unsigned long long>(v.limit));
        const std::size_t size = n < 0 ? 0 : std::min<std::size_t>(n, sizeof line - 1);
        if (length + size > broken_.size()) {
            untold_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        for (std::size_t i = 0; i < size; ++i) broken_[length + i] = line[i];
        length += size;
        brokenLength_.store(length, std::memory_order_release);
    }
}

void LineReport::write(const ReportedLines& now, const ReportedLines* atSignal) const {
    if (fd_ < 0) return;
    char head[2 * kLinesText + 8];
    formatLines(now, head);
    std::size_t headLength = kLinesText;
    if (atSignal != nullptr) {
        static constexpr char kSignal[] = "signal: ";
        for (std::size_t i = 0; i < sizeof kSignal - 1; ++i) head[headLength++] = kSignal[i];
        formatLines(*atSignal, head + headLength);
        headLength += kLinesText;
    }
    if (lseek(fd_, 0, SEEK_SET) < 0) return;
    writeAll(fd_, head, headLength);
    writeAll(fd_, broken_.data(), brokenLength_.load(std::memory_order_acquire));
    if (const std::uint64_t untold = untold_.load(std::memory_order_relaxed)) {
        char more[64] = "broken: ";
        std::size_t length = 8;
        length += formatNumber(untold, more + length);
        static constexpr char kMore[] = " more rules\n";
        for (std::size_t i = 0; i < sizeof kMore - 1; ++i) more[length++] = kMore[i];
        writeAll(fd_, more, length);
    }
}

}  // namespace tolmak::sim

// One fresh start's calibration on this machine's real clock: prints the ProgDelay it measures
// and the median length of the bit delay that ProgDelay gives, in microseconds, on one line.
// calibration_starts.sh runs it in many fresh processes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "platform/clock.h"

int main() {
    using Steady = std::chrono::steady_clock;
    tolmak::setActiveClock(nullptr);
    tolmak::gHardware.ProgDelay = tolmak::CalibrateDelay();
    constexpr int kBatch = 100;
    constexpr int kBatches = 200;
    std::vector<double> each;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = Steady::now();
        for (int i = 0; i < kBatch; ++i) tolmak::BitDelay();
        each.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count() /
                       kBatch);
    }
    std::sort(each.begin(), each.end());
    std::printf("%d %.3f\n", tolmak::gHardware.ProgDelay, each[each.size() / 2]);
    return 0;
}

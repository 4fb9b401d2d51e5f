#include "command_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/operation_frame.h"
#include "platform/own_path.h"
#include "platform/printer_port.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"
#include "sim/simulated_pic.h"

namespace tolmak::bench {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1e9 + t.tv_usec * 1e3; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

long involuntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}

CommandSetUp::CommandSetUp(Clock* clock, const std::string& part) : part_(part) {
    folder_ = fs::temp_directory_path() / ("tolmak-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(TOLMAK_SHIPPED_CATALOGUE, folder_ / "DEVICE.INI");
    previous_ = fs::current_path();
    fs::current_path(folder_);
    overrideExecutablePath(folder_ / "tolmak");
    gShell.SettingsPath = folder_ / "TOLMAK.INI";
    setActiveClock(clock);
    setStartupDefaults();
    resetSelectionState();
    gHardware.ProgDelay = CalibrateDelay();
    // A bit delay of another length than the calibrated one, to see what the bit delays cost.
    if (const char* delay = std::getenv("BENCH_PROG_DELAY"))
        gHardware.ProgDelay = static_cast<std::int16_t>(std::atoi(delay));
    auto board = std::make_unique<sim::ProgrammerBoard>(activeClock());
    board_ = board.get();
    board_->setTraceKept(false);
    attachPrinterPort(1, std::move(board));
    gDevice.Name = part;
    SelectDevice(kSelectByName);
    if (gDevice.Name != part) std::fprintf(stderr, "%s is not in the catalogue\n", part.c_str());
    ClearBuffer();
    for (int a = 0; a < gDevice.ProgramSize; ++a)
        SetProgramWord(a, static_cast<std::uint16_t>((a * 7919 + 1) % 0x3FFF));
    for (int a = 0; a < gDevice.DataSize; ++a)
        SetDataByte(a, static_cast<std::uint16_t>((a * 37 + 1) % 0xFF));
    gImage.DataPresent = true;  // as a file with data records leaves it
    ShowInsertPrompt = false;
    setWaitMode(WaitMode::Skip);  // the messages' hold times are not the command's
    InitPort();
}

CommandSetUp::~CommandSetUp() {
    releasePrinterPorts();
    setActiveClock(nullptr);
    overrideExecutablePath({});
    fs::current_path(previous_);
    fs::remove_all(folder_);
}

void CommandSetUp::insertFreshPart(bool partTraceKept) {
    auto part = sim::makeKnownPart(part_);
    part->setTraceKept(partTraceKept);
    board_->insert(std::move(part));
}

std::size_t CommandSetUp::received(int command) const {
    const auto all = board_->part()->commands();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
}

std::size_t CommandSetUp::violations() const {
    return board_->part()->violations().size();
}

void CommandSetUp::listViolations() const {
    std::map<std::string, std::pair<int, const sim::TimingViolation*>> rules;
    for (const auto& v : board_->part()->violations()) {
        auto& [count, worst] = rules[v.rule];
        ++count;
        if (!worst || v.measured < worst->measured) worst = &v;
    }
    for (const auto& [rule, seen] : rules)
        std::fprintf(stderr, "%s: broken %s: %d times, shortest %llu ns against %llu\n",
                     part_.c_str(), rule.c_str(), seen.first,
                     static_cast<unsigned long long>(seen.second->measured),
                     static_cast<unsigned long long>(seen.second->limit));
}

Run runCommand(DeviceCommandId id, std::uint64_t& loopUnits) {
    Run r;
    const std::uint64_t asked0 = askedWaitNanoseconds();
    const std::uint64_t units0 = loopUnits;
    const double cpu0 = processCpuNs();
    const long switches0 = involuntarySwitches();
    const auto start = Steady::now();
    shownMessages().clear();
    r.ok = runDeviceCommand(id) == OpResult::Ok;
    r.wallNs = std::chrono::duration<double, std::nano>(Steady::now() - start).count();
    r.cpuNs = processCpuNs() - cpu0;
    r.preempted = involuntarySwitches() - switches0;
    r.askedNs = static_cast<double>(askedWaitNanoseconds() - asked0);
    r.loopUnits = loopUnits - units0;
    if (!r.ok && !shownMessages().empty()) {
        const auto& m = shownMessages().back();
        std::fprintf(stderr, "%s, command %d: %s / %s / %s\n", gDevice.Name.c_str(),
                     static_cast<int>(id), m.line1.c_str(), m.line2.c_str(), m.line3.c_str());
        if (!recordingFrontEnd().errorLists.empty())
            for (const auto& l : recordingFrontEnd().errorLists.back())
                std::fprintf(stderr, "  %s\n", l.c_str());
    }
    return r;
}

Run runCommand(DeviceCommandId id, CountingRealClock& clock) {
    const std::uint64_t ns0 = clock.loopNs;
    Run r = runCommand(id, clock.loopUnits);
    r.loopNs = static_cast<double>(clock.loopNs - ns0);
    return r;
}

double measuredBitDelayNs(CountingRealClock& clock) {
    const std::uint64_t units = clock.loopUnits;
    const std::uint64_t loopNs = clock.loopNs;
    std::vector<double> each;
    for (int batch = 0; batch < 200; ++batch) {
        const auto start = Steady::now();
        for (int i = 0; i < 100; ++i) BitDelay();
        each.push_back(std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                       100);
    }
    clock.loopUnits = units;
    clock.endLoop();  // the last loop's timing, which the counts then forget
    clock.loopNs = loopNs;
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

double bitDelaysIn(std::uint64_t loopUnits) {
    return static_cast<double>(loopUnits) / (kUnitsPerBitDelayPass * gHardware.ProgDelay);
}

}  // namespace tolmak::bench

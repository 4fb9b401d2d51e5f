// The TOLMAK_LPTn values: three values (or unset ones) and the parport nodes that exist. A value
// that names no port is reported, one that does is taken as it names it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/text_case.h"
#include "shell_core/printer_ports.h"
#include "sim/part_table.h"

using namespace tolmak;

namespace {

constexpr std::uint16_t kHighestAddress = 0xFFFD;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The simulator's part of that name, whatever its case; "" when it has none.
std::string knownPart(const std::string& name) {
    for (const std::string& known : sim::knownPartNames())
        if (upperCase(known) == upperCase(name)) return known;
    return "";
}

void checkChoice(const std::string& value, const PortChoice& choice) {
    std::string v = trimmed(value);
    // The simulator's options follow the first comma: "virtual" is the port's, the others (empty
    // ones left out) the simulator's fault options, in their order.
    if (v.rfind("sim", 0) == 0 && v.find(',') != std::string::npos) {
        FUZZ_CHECK(choice.kind == PortChoice::Kind::Simulated);
        const std::string options = v.substr(v.find(',') + 1) + ",";
        std::string faults;
        bool virtualClock = false;
        for (std::size_t at = 0, next; (next = options.find(',', at)) != std::string::npos;
             at = next + 1) {
            const std::string option = options.substr(at, next - at);
            if (option == "virtual")
                virtualClock = true;
            else if (!option.empty())
                faults += (faults.empty() ? "" : ",") + option;
        }
        FUZZ_CHECK(choice.simOptions == faults);
        FUZZ_CHECK(choice.virtualClock == virtualClock);
        v = trimmed(v.substr(0, v.find(',')));
    } else {
        FUZZ_CHECK(!choice.virtualClock);
    }
    switch (choice.kind) {
        case PortChoice::Kind::None:
            fuzz::fail("a value parsed to no port");
        case PortChoice::Kind::Simulated:
            FUZZ_CHECK(v == "sim" || (v.rfind("sim:", 0) == 0 &&
                                      choice.device == knownPart(trimmed(v.substr(4)))));
            break;
        case PortChoice::Kind::Ppdev:
            FUZZ_CHECK(choice.device == v && v.rfind("/dev/parport", 0) == 0 && v.size() > 12);
            FUZZ_CHECK(v.find_first_not_of("0123456789", 12) == std::string::npos);
            break;
        case PortChoice::Kind::DirectIo:
            FUZZ_CHECK(v.rfind("io:", 0) == 0);
            FUZZ_CHECK(choice.address >= 1 && choice.address <= kHighestAddress);
            FUZZ_CHECK(std::stoul(v.substr(3), nullptr, 16) == choice.address);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t nodes = choices.byte();
    const std::uint8_t unset = choices.byte();
    // The values are the rest of the input, divided at NUL characters (which no variable holds).
    std::array<std::optional<std::string>, 3> variables;
    const std::string rest(choices.rest());
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = std::min(rest.find('\0', from), rest.size());
        if (!(unset & (1 << i)))
            variables[i] =
                rest.substr(std::min(from, rest.size()), end - std::min(from, rest.size()));
        from = end + 1;
    }

    std::vector<std::string> problems;
    const auto chosen = choosePorts(
        variables, [&](int n) { return n >= 0 && n < 3 && (nodes & (1 << n)); }, (nodes & 8) != 0,
        problems);
    std::size_t refused = 0;
    for (int i = 0; i < 3; ++i) {
        if (variables[i]) {
            const auto parsed = parsePortChoice(*variables[i]);
            const bool unknownPart = parsed && parsed->kind == PortChoice::Kind::Simulated &&
                                     !parsed->device.empty() && knownPart(parsed->device).empty();
            if (!parsed || unknownPart) {
                ++refused;
                FUZZ_CHECK(chosen[i].kind == PortChoice::Kind::None);
                continue;
            }
            checkChoice(*variables[i], chosen[i]);
        } else if (nodes & (1 << i)) {
            FUZZ_CHECK(chosen[i].kind == PortChoice::Kind::Ppdev &&
                       chosen[i].device == "/dev/parport" + std::to_string(i));
        } else if (!(i == 0 && !(nodes & 8))) {
            FUZZ_CHECK(chosen[i].kind == PortChoice::Kind::None);
        }
    }
    FUZZ_CHECK(problems.size() == refused);
    return 0;
}

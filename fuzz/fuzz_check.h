#pragma once
// The check of a fuzz target: an invariant that a crash alone would not show. A broken one is
// printed and aborts, so that libFuzzer keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

namespace tolmak::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace tolmak::fuzz

#define FUZZ_CHECK(condition)                                                 \
    do {                                                                      \
        if (!(condition)) ::tolmak::fuzz::fail(#condition " (" __FILE__ ")"); \
    } while (0)

#pragma once
// How a device operation or command ended. The full-screen program reads it as the 0 (success)
// and 1 (failed and already reported) of its operations; batch mode turns it into an exit code.
namespace tolmak {

enum class OpResult {
    Ok,             // done as asked
    Cancelled,      // the user said no at a prompt; nothing was done to the device
    Unsupported,    // refused before any device access (a family this hardware cannot program)
    HardwareFault,  // the programmer was not found or did not answer
    Refused,        // refused before the part was programmed (SN.INI cannot be read or written)
    Failed,         // the device disagreed: programming, verify or fuse failure, not blank
    Interrupted,    // the user stopped it between two words; the part holds what was done
};

// The exit code of a command the user stopped (Ctrl+C), as a shell gives for SIGINT.
inline constexpr int kExitInterrupted = 130;

// 0 for success, 1 for everything else, as the operations return it.
constexpr int partResult(OpResult result) {
    return result == OpResult::Ok ? 0 : 1;
}

// The exit code of batch mode: 0 success, 1 the device disagreed, 2 a refused command, 3 the
// programmer was not found or failed its check, 130 stopped by the user.
constexpr int exitCodeFor(OpResult result) {
    switch (result) {
        case OpResult::Ok:
            return 0;
        case OpResult::Failed:
            return 1;
        case OpResult::Cancelled:
        case OpResult::Unsupported:
        case OpResult::Refused:
            return 2;
        case OpResult::HardwareFault:
            return 3;
        case OpResult::Interrupted:
            return kExitInterrupted;
    }
    return 1;
}

}  // namespace tolmak

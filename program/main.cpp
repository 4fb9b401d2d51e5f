#include <cstdio>

#include "batch/batch_mode.h"
#include "fullscreen/main_menu.h"
#include "fullscreen/startup.h"
#include "fullscreen/text_front_end.h"
#include "platform/display.h"
#include "platform/exit_hooks.h"
#include "shell_core/failure_handler.h"

int main(int argc, char** argv) {
    tolmak::installExitSignalHandlers();
    // Options select batch mode: one command, no screen, an exit code.
    if (tolmak::batchModeSelected(argc, argv)) tolmak::endProgram(tolmak::runBatchMode(argc, argv));
    // The full-screen program cannot run unseen: without a terminal it says so and ends.
    if (!tolmak::startTerminalDisplay()) {
        std::fprintf(stderr, "tolmak: %s\n", tolmak::terminalProblem().c_str());
        return 1;
    }
    // The text front end draws on the terminal just started; batch mode installed its own.
    tolmak::setFrontEnd(&tolmak::textFrontEnd());
    tolmak::StartUp(tolmak::commandTailFrom(argc, argv));
    tolmak::runGuarded([] { tolmak::MainLoop(); });
    tolmak::endProgram(0);
}

#include "platform/display.h"
#include "platform/exit_hooks.h"
#include "shell/batch_mode.h"
#include "shell/failure_handler.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "shell/text_front_end.h"

int main(int argc, char** argv) {
    tolmak::installExitSignalHandlers();
    // Options select batch mode: one command, no screen, an exit code.
    if (tolmak::batchModeSelected(argc, argv)) tolmak::endProgram(tolmak::runBatchMode(argc, argv));
    tolmak::setFrontEnd(&tolmak::textFrontEnd());
    // The screen is the terminal when there is one; without one the program runs unseen.
    tolmak::startTerminalDisplay();
    tolmak::StartUp(tolmak::commandTailFrom(argc, argv));
    tolmak::runGuarded([] { tolmak::MainLoop(); });
    tolmak::endProgram(0);
}

#include "shell/message_box.h"

namespace tolmak {

std::vector<ShownMessage>& shownMessages() {
    static std::vector<ShownMessage> log;
    return log;
}

// LATER: the framed window 7 with its title, lines, buttons and display time.
int MessageBox(int kind, double mode, const std::string& line1, const std::string& line2,
               const std::string& line3) {
    shownMessages().push_back({kind, mode, line1, line2, line3});
    return 0;
}

// LATER: the progress window.
void ProgressBox(const std::string&, double) {}
// LATER: the address line of the progress window.
void ProgressValue(int) {}
// LATER: the window colour scheme.
void SetWindowColours(int) {}
// LATER: the wait on the time-of-day clock.
void WaitSeconds(double) {}

}  // namespace tolmak

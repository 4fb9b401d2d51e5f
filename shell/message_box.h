#pragma once
// Every report to the user goes through these boxes.
#include <string>
#include <vector>

namespace tolmak {

inline constexpr int kBoxNoTitle = 0;
inline constexpr int kBoxMessage = 1;
inline constexpr int kBoxError = 2;
inline constexpr int kBoxWarning = 3;
inline constexpr int kBoxInfo = 4;
inline constexpr int kBoxInformation = 5;
inline constexpr int kBoxAbout = 6;
inline constexpr int kBoxBlank = 7;

inline constexpr double kModeEscOnly = 100;
inline constexpr double kModeContinueExit = 101;
inline constexpr double kModeOkCancel = 102;
inline constexpr double kModeOk = 103;

// Shows the box, waits as its mode says, removes it; 0 or 1 by the button chosen.
int MessageBox(int kind, double mode, const std::string& line1, const std::string& line2,
               const std::string& line3);
void ProgressBox(const std::string& text, double seconds);
void ProgressValue(int value);
void SetWindowColours(int textColour);
void WaitSeconds(double seconds);

// Every box shown in this run, in order, so that tests can see what the user was told.
struct ShownMessage {
    int kind;
    double mode;
    std::string line1, line2, line3;
};
std::vector<ShownMessage>& shownMessages();

}  // namespace tolmak

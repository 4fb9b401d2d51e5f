#pragma once
// Every report to the user goes through these boxes: MessageBox (window 7 with a title chosen by
// kind, three centred lines, and a display time or buttons) and ProgressBox (the small window that
// stays while a device operation runs), with ProgressValue, SetWindowColours and WaitSeconds.
// They forward to the front end in force (shell_core/front_end.h); every box shown is also logged
// in shownMessages(), whatever front end shows it.
//
// The recorder (the front end in force while none is installed, and what the unit tests of the
// subsystems run with) logs the box, switches key events off and on again as always, draws
// nothing, waits for nothing and returns the scripted answer or 0 at once, whatever the mode
// (timed, 100 to 103). The text front end always draws, into the display that runs
// (platform/display.h):
//
// - Headless display (startHeadlessDisplay). The boxes are drawn into the cell grid exactly as on
//   a terminal; the button modes read their keys from the keys the test posted beforehand
//   (postTerminalKey, queueKeyboardEvents), so a script of keys answers them. When the script has
//   run out, the box's read throws KeyScriptExhausted instead of waiting for ever.
// - Terminal display (startTerminalDisplay). Everything is real.
//
// WaitSeconds (and so a timed MessageBox and ProgressBox "off") really waits only on the terminal
// display; without one it returns at once and only adds the time to waitedSeconds(). A test may
// force either way with setWaitMode.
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

inline constexpr int kBoxWindow = 7;

// A box a subsystem wants the user shown: its kind, its mode (seconds to hold, or the keys that
// close it) and its three lines. The caller shows it with MessageBox.
struct BoxText {
    int kind = 0;
    double mode = 0;
    std::string line1;
    std::string line2;
    std::string line3;
};

// A failure that names a location: the box shows its title, an empty line and the words as
// "address wanted read" (line3); a front end without boxes labels them (labelled, for example
// "address 3, wanted 986, read 3FFF"). A hint, when given, follows in a box of its own.
struct FailureReport {
    int kind = 0;
    double mode = 0;
    std::string title;
    std::string line3;
    std::string labelled;
    BoxText hint;  // no hint while its lines are empty
};

// Shows the box, waits as its mode says, removes it; 0 or 1 by the button chosen.
int MessageBox(int kind, double mode, const std::string& line1, const std::string& line2,
               const std::string& line3);
// Shows a failure (and its hint) through the front end; logged as the boxes it shows.
void ShowFailure(const FailureReport& report);
// Whether a hint holds any line.
bool hasHint(const BoxText& hint);
// Any text but "off" shows the progress window (opening it when it is not open) with the text;
// "off" keeps it for the given time, then removes it.
void ProgressBox(const std::string& text, double seconds);
// Writes the value (unsigned 16-bit) in upper-case hexadecimal on row 5 of the progress window.
void ProgressValue(int value);
// The colour scheme of every window and dialog: frame 0 on 7, text n on 7, title 0 on 7,
// highlight 11 on 3. Part of the text interface: the core never calls it.
void SetWindowColours(int textColour);
// Returns when that much time has passed on the time-of-day clock, also across midnight.
void WaitSeconds(double seconds);

// Whether the progress window is on the screen.
extern bool ProgressOpen;

// The seconds that passed between two readings of the time of day, taken across midnight.
double secondsElapsed(double startSeconds, double nowSeconds);
// The title of a box kind.
std::string boxTitle(int kind);
// Whether a mode is one of the button modes (100 to 103) rather than a display time.
bool isButtonMode(double mode);
// Whether a mode has two buttons of its own (Continue/Exit, OK/Cancel), so that it can answer 1.
bool isTwoButtonMode(double mode);
// The upper-case hexadecimal text of ProgressValue.
std::string progressValueText(int value);

// Every box shown in this run, in order, so that tests can see what the user was told.
struct ShownMessage {
    int kind;
    double mode;
    std::string line1, line2, line3;
};
std::vector<ShownMessage>& shownMessages();
// Every text given to ProgressBox ("off" included), in order.
std::vector<std::string>& shownProgress();

enum class WaitMode { ByDisplay, Real, Skip };
void setWaitMode(WaitMode mode);
// The seconds WaitSeconds was asked for in this run.
double waitedSeconds();

// For tests: logs empty, progress window closed, waits by display.
void resetBoxes();

}  // namespace tolmak

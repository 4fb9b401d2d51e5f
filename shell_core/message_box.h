#pragma once
// Every report to the user goes through these boxes: MessageBox (a title chosen by kind, three
// centred lines, and a display time or buttons) and ProgressBox (the box that stays while a device
// operation runs), with ProgressValue and WaitSeconds. They decide what is shown and forward it
// to the front end in force (shell_core/front_end.h), which draws it; every box shown is also
// logged in shownMessages(), whatever front end shows it.
//
// The recorder (the front end in force while none is installed, and what the unit tests of the
// subsystems run with) logs the box, switches key events off and on again as always, draws
// nothing, waits for nothing and returns the scripted answer or 0 at once, whatever the mode
// (timed, 100 to 103). The text front end (fullscreen/) always draws, into the display that runs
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
inline constexpr int kBoxBlankTitle = 7;  // a title of one blank

// A box's mode is one number with two meanings: the seconds a box without buttons stays, or one
// of the four button modes below.
using BoxMode = double;
inline constexpr BoxMode kModeEscOnly = 100;
inline constexpr BoxMode kModeContinueExit = 101;
inline constexpr BoxMode kModeOkCancel = 102;
inline constexpr BoxMode kModeOk = 103;

// A box a subsystem wants the user shown: its kind, its mode (seconds to hold, or the keys that
// close it) and its three lines. The caller shows it with MessageBox.
struct BoxText {
    int kind = 0;
    BoxMode mode = 0;
    std::string line1;
    std::string line2;
    std::string line3;
};

// A failure that names a location: the box shows its title, an empty line and the words as
// "address wanted read" (line3); a front end without boxes labels them (labelled, for example
// "address 3, wanted 986, read 3FFF"). A hint, when given, follows in a box of its own.
struct FailureReport {
    int kind = 0;
    BoxMode mode = 0;
    std::string title;
    std::string line3;
    std::string labelled;
    BoxText hint;  // no hint while its lines are empty
};

// Shows the box, waits as its mode says, removes it; 0 or 1 by the button chosen.
int MessageBox(int kind, BoxMode mode, const std::string& line1, const std::string& line2,
               const std::string& line3);
// Shows a failure (and its hint) through the front end; logged as the boxes it shows.
void ShowFailure(const FailureReport& report);
// Whether a hint holds any line.
bool hasHint(const BoxText& hint);
// A value that goes into a part in the place of the part's own, given by the user: shown and
// logged as an Info box, and shown by every front end, also one that leaves information out.
int GivenValueBox(BoxMode mode, const std::string& line1, const std::string& line2,
                  const std::string& line3);
// Any text but "off" shows the progress window (opening it when it is not open) with the text;
// "off" keeps it for the given time, then removes it.
void ProgressBox(const std::string& text, double seconds);
// Shows the value (an address) in the open progress box; nothing while none is open.
void ProgressValue(int value);
// The number of locations the open progress box counts through, told as a pass begins, so that
// the box can show the total and the time left; a new progress text forgets it.
void ProgressTotal(int total);
// Whether the user asked the command that runs to stop (Esc on the screen, Ctrl+C in batch
// mode). The device passes ask between two words.
bool CancelRequested();
// What the progress box shows for an address: the address alone while the total is not known,
// else "3A0 of 400", and once a second has passed the time left at the pace so far
// ("3A0 of 400, 5 s left").
std::string progressCountText(int value, int total, double elapsedSeconds);
// Returns when that much time has passed on the time-of-day clock, also across midnight.
void WaitSeconds(double seconds);

// Whether a progress box is showing: set by a text, cleared by "off". The boxes decide with it
// (only an open box is closed, values reach only an open box); the text front end opens its
// window when it is not set.
extern bool ProgressOpen;

// The seconds that passed between two readings of the time of day, taken across midnight.
double secondsElapsed(double startSeconds, double nowSeconds);
// The title of a box kind.
std::string boxTitle(int kind);
// Whether a mode is one of the button modes (100 to 103) rather than a display time.
bool isButtonMode(BoxMode mode);
// Whether a mode has two buttons of its own (Continue/Exit, OK/Cancel), so that it can answer 1.
bool isTwoButtonMode(BoxMode mode);
// The upper-case hexadecimal text of ProgressValue.
std::string progressValueText(int value);

// Every box shown in this run, in order, so that tests can see what the user was told.
struct ShownMessage {
    int kind;
    BoxMode mode;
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

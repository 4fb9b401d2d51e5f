#pragma once
// The lines batch mode writes on standard error, and the one rule of --quiet. Every line of
// batch mode goes through here or through the plain front end, which asks the same rule.
//
// --quiet leaves out the progress, the information lines of a command that succeeds and its
// closing "Done:" line. It never leaves out a failure or a refusal, a warning, or a value put
// into a part in the place of the part's own that the user gave (a calibration for one the part
// lost): such a value must not go into parts unseen. An information line left out is written
// after all when the command then fails without a failure line of its own ("Device not Blank",
// "Sorry, for this device ..."), as it is then the reason.
#include <string>

namespace tolmak {

// The kinds of line batch mode writes.
enum class PlainLine {
    Progress,     // the progress bar, and a wait for something outside the program
    Information,  // Message and Info boxes: what was done and what was found
    Success,      // the closing line of a command that succeeded
    Warning,      // a Warning box, or a warning that the command went on past
    Failure,      // an error, a refusal, the differences a verify found
    GivenValue,   // a value put into a part in the place of its own, given by the user
};

// Whether --quiet shows a line of that kind.
bool shownWhenQuiet(PlainLine kind);

// Writes a line of batch mode's own: through the plain front end in force (which applies the
// run's rule), or straight to standard error before there is one.
void batchLine(PlainLine kind, const std::string& text);

// Writes the text to standard output and pushes it out; false (and nothing more should be
// written there) when standard output cannot take it.
bool writeStandardOutput(const std::string& text);

}  // namespace tolmak

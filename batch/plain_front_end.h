#pragma once
// The front end of batch mode: plain lines on standard error in place of the screen. Message
// boxes become lines, the progress box a bar rewritten in place while standard error is a
// terminal (and nothing at all when it is not, so that logs hold only results), prompts are
// answered from the options given, nothing waits.
#include <string>
#include <vector>

#include "batch/batch_lines.h"
#include "shell_core/front_end.h"

namespace tolmak {

class PlainFrontEnd : public FrontEnd {
  public:
    struct Options {
        bool goOnPastCodeProtect = false;  // answer the code-protect warning with "go on"
        bool goOnPastOtherPart = false;    // answer the other-part Warning with "go on"
        // --quiet: the lines that shownWhenQuiet leaves out are not shown. An information line
        // left out is held until the next failure line (which makes it needless); showHeldLines
        // writes what is held when the command fails without one.
        bool quiet = false;
        bool progressOnTerminal = false;  // standard error is a terminal: show the progress bar
    };
    explicit PlainFrontEnd(Options options) : options_(options) {}

    int messageBox(int kind, BoxMode mode, const std::string& line1, const std::string& line2,
                   const std::string& line3) override;
    int givenValueBox(BoxMode mode, const std::string& line1, const std::string& line2,
                      const std::string& line3) override;
    // One failure line with the words labelled and the hint after them.
    void failureBox(const FailureReport& report) override;
    void progressBox(const std::string& text, double seconds) override;
    void progressValue(int value) override;
    // The bar then counts to the total and shows the time left.
    void progressTotal(int total) override;
    // Ctrl+C during a device command (batch/interrupt_cancel.h).
    bool cancelRequested() override;
    void bell() override {}
    // One line when the wait begins (none with quiet), nothing when it ends.
    void waitNotice(const std::string& text) override;
    std::string fileNameDialog(const std::string&, const std::string&) override { return ""; }
    std::string fileListDialog(const std::string&, const std::string&) override { return ""; }
    PromptAnswer insertPrompt(const InsertPicture&) override { return {false, false}; }
    PromptAnswer codeProtectWarning(bool showNextTime) override;
    // The Warning as a line; without goOnPastOtherPart the command stops.
    PromptAnswer otherPartWarning(const std::string& line1, const std::string& line2,
                                  const std::string& line3) override;
    void errorList(const std::vector<std::string>& lines) override;
    void deviceChooser(const std::vector<std::string>&) override {}
    bool viewsToTop(bool, bool) override { return false; }
    void showProgramView(int) override {}
    void showDataView() override {}
    void statusPanel() override {}
    void deviceMadeCurrent(const std::string&, bool, bool) override {}
    void fatalScreen(const std::string&) override {}

    // The text lines of every message box shown, joined, for the closing report of a command.
    const std::vector<std::string>& messageLines() const { return lines_; }

    // Writes a line of a kind, unless the run leaves that kind out.
    void line(PlainLine kind, const std::string& text);
    // Writes the information lines held back since the last failure line: the command failed
    // without telling why in a line of its own.
    void showHeldLines();

  private:
    void endProgressLine();
    void writeProgressLine(const std::string& text);
    bool shows(PlainLine kind) const { return !options_.quiet || shownWhenQuiet(kind); }

    Options options_;
    std::string progressText_;
    int lastProgress_ = -1;  // the last address reported in the open progress line
    bool progressLineOpen_ = false;
    int progressTotal_ = 0;  // the locations of the pass, 0 while not told
    double progressStarted_ = 0;
    std::size_t shownLength_ = 0;  // of the progress line last written
    std::vector<std::string> lines_;
    std::vector<std::string> held_;
};

// The progress line of batch mode on a terminal: the text, a bar of how far the address has come
// of the highest one, and the address in upper-case hexadecimal.
std::string progressBarLine(const std::string& text, int value, int highest);

// A row of the verify error list ("000 3000 1683") with its words labelled ("address 000, wanted
// 3000, read 1683"); a row of another shape as it is.
std::string labelledErrorRow(const std::string& row);

}  // namespace tolmak

#pragma once
// Everything the core shows or asks goes through one front end: the text interface of the
// full-screen program, plain lines on standard error for batch mode, or a recorder for tests.
// The core calls the ordinary names (MessageBox, ProgressBox, FileNameDialog, InsertPrompt,
// StatusPanel, ...), which forward here, so that no core code knows which front end runs.
#include <memory>
#include <string>
#include <vector>

#include "shell_core/message_box.h"

namespace tolmak {

// The answer of a yes/no prompt that carries an option box ("Show this next time?").
struct PromptAnswer {
    bool cancelled = false;
    bool showNextTime = true;
};

// What the insert picture shows: the chip outline by pin count, or the adaptor legend.
struct InsertPicture {
    std::string deviceName;
    int pinCount = 0;
    bool needsAdaptor = false;
};

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;

    // ---- What the core shows
    // A message box of a kind (title) and a mode (a display time in seconds, or 100 to 103 for
    // the button modes); returns the button chosen (0 or 1), or 0.
    virtual int messageBox(int kind, BoxMode mode, const std::string& line1,
                           const std::string& line2, const std::string& line3) = 0;
    // A value that goes into a part in the place of the part's own, given by the user (a
    // calibration for one the part lost): an Info box to look at, but one that a front end which
    // leaves information out still shows. The default shows it as any Info box.
    virtual int givenValueBox(BoxMode mode, const std::string& line1, const std::string& line2,
                              const std::string& line3);
    // A failure that names a location (shell_core/message_box.h): by default its box, then its
    // hint's box.
    virtual void failureBox(const FailureReport& report);
    // Any text but "off" shows the progress box with that text; "off" holds it for the given
    // seconds and removes it.
    virtual void progressBox(const std::string& text, double seconds) = 0;
    virtual void progressValue(int value) = 0;
    // The locations the open progress box counts through (ProgressTotal); by default not shown.
    virtual void progressTotal(int) {}
    // Whether the user asked the running command to stop; by default never.
    virtual bool cancelRequested() { return false; }
    virtual void bell() = 0;
    // A wait that may last, for something outside the program (another bench holding SN.INI):
    // the text while it lasts, "" when it ended. Shown as a progress text unless the front end
    // has a better way.
    virtual void waitNotice(const std::string& text);

    // ---- What the core asks
    // A typed file name, or "" when the user gives up.
    virtual std::string fileNameDialog(const std::string& title,
                                       const std::string& initialText) = 0;
    // A file chosen from those matching the pattern, or "" when the user gives up.
    virtual std::string fileListDialog(const std::string& title, const std::string& pattern) = 0;
    // The picture that shows how to insert the chip before a device command.
    virtual PromptAnswer insertPrompt(const InsertPicture& picture) = 0;
    // The warning before code-protected programming.
    virtual PromptAnswer codeProtectWarning(bool showNextTime) = 0;
    // The Warning that the part in the socket answers as another part than the chosen one:
    // Continue or Cancel (showNextTime is not used).
    virtual PromptAnswer otherPartWarning(const std::string& line1, const std::string& line2,
                                          const std::string& line3) = 0;
    // The refusal of a command for a part whose factory calibration is lost, when the calibration
    // journal holds an earlier value for the device (saved: "3470h BG 10 of 2027-01-05 05:41
    // UTC"). True when the user takes that value. This one shows the refusal, naming the value
    // and the batch option that takes it, and answers false: a front end that cannot ask never
    // takes it.
    virtual bool offerSavedCalibration(const std::string& line1, const std::string& line2,
                                       const std::string& saved);
    // The differences a verify found, one line each ("address expected read"), shown until the
    // user closes the list.
    virtual void errorList(const std::vector<std::string>& lines) = 0;
    // Lets the user choose one of the catalogue's devices; makes it current itself.
    virtual void deviceChooser(const std::vector<std::string>& names) = 0;

    // ---- What the core has changed and the screen must follow
    // The program view, the EEPROM view or both go back to their first line before the next
    // redraw; true when one of them showed another line.
    virtual bool viewsToTop(bool program, bool data) = 0;
    virtual void showProgramView(int mode) = 0;
    virtual void showDataView() = 0;
    virtual void statusPanel() = 0;
    // A device became current: the data entries of the menus follow it, and (after the first
    // selection) so does the name on the top line.
    virtual void deviceMadeCurrent(const std::string& name, bool hasData, bool showName) = 0;
    // The fatal failure: the screen stops (clock off, cleared) and shows the line.
    virtual void fatalScreen(const std::string& line) = 0;
};

// The front end in force. Until one is installed it is the process's recorder.
FrontEnd& frontEnd();
// Installs a front end (nullptr: the recorder again); returns the one it replaced.
FrontEnd* setFrontEnd(FrontEnd* frontEnd);

// Installs a front end for the lifetime of the scope.
class FrontEndScope {
  public:
    explicit FrontEndScope(FrontEnd& installed) : previous_(setFrontEnd(&installed)) {}
    ~FrontEndScope() { setFrontEnd(previous_); }
    FrontEndScope(const FrontEndScope&) = delete;
    FrontEndScope& operator=(const FrontEndScope&) = delete;

  private:
    FrontEnd* previous_;
};

// Sounds the bell through the front end.
void Bell();

// ---- The ordinary names the core calls; each forwards to the front end in force. The text
// interface draws them with the same names in namespace text (the screens' headers).
// Lets the user choose a device from the numbered list of catalogue names; makes the chosen one
// current itself, or ends with nothing chosen.
void DeviceChooser(const std::vector<std::string>& names);
// Puts the program view, the EEPROM view or both back to their first line, for the next redraw;
// true when one of them showed another line.
bool ViewsToTop(bool program, bool data);
// Opens or redraws the program and EEPROM views.
void ShowProgramView(int mode);
// Opens or redraws the EEPROM view alone.
void ShowDataView();
// Redraws the status panel and the function-key panel, after the panel's text, the checksum and
// the ID words have been worked out (operations/status_lines.h).
void StatusPanel();
// A name typed into a field that starts with the initial text (for example ".hex"); "" when the
// user gives up.
std::string FileNameDialog(const std::string& title, const std::string& initialText);
// A name chosen from the files of the current folder that match the pattern (for example *.hex);
// "" when the user gives up.
std::string FileListDialog(const std::string& title, const std::string& pattern);

// ---- The recorder: logs everything and answers from a script, for tests; nothing is drawn and
// nothing waits. Every message box logs into shownMessages() whatever front end runs; the recorder
// adds what only it sees.
class RecordingFrontEnd : public FrontEnd {
  public:
    int messageBox(int kind, BoxMode mode, const std::string& line1, const std::string& line2,
                   const std::string& line3) override;
    void progressBox(const std::string& text, double seconds) override;
    void progressValue(int value) override;
    void progressTotal(int total) override;
    // Stops the command once the progress has reached cancelAtProgress, or once it has been
    // asked more than cancelAfterAsks times (each when it is 0 or more).
    bool cancelRequested() override;
    void bell() override;
    std::string fileNameDialog(const std::string& title, const std::string& initialText) override;
    std::string fileListDialog(const std::string& title, const std::string& pattern) override;
    PromptAnswer insertPrompt(const InsertPicture& picture) override;
    PromptAnswer codeProtectWarning(bool showNextTime) override;
    PromptAnswer otherPartWarning(const std::string& line1, const std::string& line2,
                                  const std::string& line3) override;
    void deviceChooser(const std::vector<std::string>& names) override;
    bool viewsToTop(bool program, bool data) override;
    void showProgramView(int mode) override;
    void showDataView() override;
    void statusPanel() override;
    void deviceMadeCurrent(const std::string& name, bool hasData, bool showName) override;
    void fatalScreen(const std::string& line) override;
    void errorList(const std::vector<std::string>& lines) override;

    // The lines of every error list shown, one list each.
    std::vector<std::vector<std::string>> errorLists;
    // Answers given in order; when a list runs out the answer is 0, "" or "go on".
    std::vector<int> buttonAnswers;
    std::vector<std::string> fileAnswers;
    std::vector<PromptAnswer> promptAnswers;

    // What was asked and shown, besides the message journal.
    // "fileName:<title>", "insert:<name>", "codeProtect", "otherPart:<the three lines>"
    std::vector<std::string> asked;
    std::vector<int> progressValues;
    std::vector<int> progressTotals;
    int cancelAtProgress = -1;
    int cancelAfterAsks = -1;
    int cancelAsks = 0;
    // "programView:<mode>", "dataView", "statusPanel", and "programViewTop" and "dataViewTop" for
    // the views sent back to their first line
    std::vector<std::string> redraws;
    int bells = 0;
    bool dataEntries = true;
    std::string topLineName;

    void clear();

  private:
    std::size_t nextButton_ = 0, nextFile_ = 0, nextPrompt_ = 0;
};

// The process's recorder, in force while no other front end is installed.
RecordingFrontEnd& recordingFrontEnd();

// The lines of a message box joined into one line: the non-empty ones, separated by " ".
std::string joinedBoxLines(const std::string& line1, const std::string& line2,
                           const std::string& line3);

}  // namespace tolmak

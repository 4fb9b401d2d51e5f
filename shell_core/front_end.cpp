#include "shell_core/front_end.h"

#include "catalogue/device_descriptor.h"
#include "operations/status_lines.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"

namespace tolmak {

namespace {

FrontEnd* gInstalled = nullptr;

template <typename T>
T nextAnswer(const std::vector<T>& answers, std::size_t& next, T otherwise) {
    if (next < answers.size()) return answers[next++];
    return otherwise;
}

}  // namespace

RecordingFrontEnd& recordingFrontEnd() {
    static RecordingFrontEnd recorder;
    return recorder;
}

FrontEnd& frontEnd() {
    return gInstalled != nullptr ? *gInstalled : recordingFrontEnd();
}

FrontEnd* setFrontEnd(FrontEnd* installed) {
    FrontEnd* previous = gInstalled;
    gInstalled = installed;
    return previous;
}

void FrontEnd::failureBox(const FailureReport& report) {
    messageBox(report.kind, report.mode, report.title, "", report.line3);
    if (!hasHint(report.hint)) return;
    const BoxText& h = report.hint;
    messageBox(h.kind, h.mode, h.line1, h.line2, h.line3);
}

void FrontEnd::waitNotice(const std::string& text) {
    ProgressBox(text.empty() ? "off" : text, 0);
}

int FrontEnd::givenValueBox(BoxMode mode, const std::string& line1, const std::string& line2,
                            const std::string& line3) {
    return messageBox(kBoxInfo, mode, line1, line2, line3);
}

void Bell() {
    frontEnd().bell();
}

// ---- The ordinary names the core calls

std::string FileNameDialog(const std::string& title, const std::string& initialText) {
    KeyEventsOff keysOff;
    return frontEnd().fileNameDialog(title, initialText);
}

std::string FileListDialog(const std::string& title, const std::string& pattern) {
    KeyEventsOff keysOff;
    return frontEnd().fileListDialog(title, pattern);
}

void DeviceChooser(const std::vector<std::string>& names) {
    frontEnd().deviceChooser(names);
}

bool ViewsToTop(bool program, bool data) {
    return frontEnd().viewsToTop(program, data);
}

void ShowProgramView(int mode) {
    frontEnd().showProgramView(mode);
}

void ShowDataView() {
    frontEnd().showDataView();
}

// The panel's text and the checksum are worked out whatever front end runs; the front end only
// shows them. Drawing never changes the image.
void StatusPanel() {
    Checksum = programChecksum(gDevice, gImage);
    frontEnd().statusPanel();
}

std::string joinedBoxLines(const std::string& line1, const std::string& line2,
                           const std::string& line3) {
    std::string joined;
    for (const std::string* line : {&line1, &line2, &line3}) {
        std::string text = *line;
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

// ---- The recorder

int RecordingFrontEnd::messageBox(int, BoxMode mode, const std::string&, const std::string&,
                                  const std::string&) {
    // A timed box takes its time; the wait itself is only counted where nothing is drawn.
    if (!isButtonMode(mode)) WaitSeconds(mode);
    const int answer = nextAnswer(buttonAnswers, nextButton_, 0);
    return isTwoButtonMode(mode) ? answer : 0;
}

void RecordingFrontEnd::progressBox(const std::string& text, double seconds) {
    if (text == "off") WaitSeconds(seconds);
}

void RecordingFrontEnd::progressValue(int value) {
    progressValues.push_back(value);
}

void RecordingFrontEnd::progressTotal(int total) {
    progressTotals.push_back(total);
}

bool RecordingFrontEnd::cancelRequested() {
    if (cancelAfterAsks >= 0 && cancelAsks++ >= cancelAfterAsks) return true;
    return cancelAtProgress >= 0 && !progressValues.empty() &&
           progressValues.back() >= cancelAtProgress;
}

void RecordingFrontEnd::bell() {
    ++bells;
}

std::string RecordingFrontEnd::fileNameDialog(const std::string& title, const std::string&) {
    asked.push_back("fileName:" + title);
    return nextAnswer(fileAnswers, nextFile_, std::string());
}

std::string RecordingFrontEnd::fileListDialog(const std::string& title, const std::string&) {
    asked.push_back("fileList:" + title);
    return nextAnswer(fileAnswers, nextFile_, std::string());
}

PromptAnswer RecordingFrontEnd::insertPrompt(const InsertPicture& picture) {
    asked.push_back("insert:" + picture.deviceName + (picture.needsAdaptor ? ":adaptor" : ""));
    return nextAnswer(promptAnswers, nextPrompt_, PromptAnswer{});
}

PromptAnswer RecordingFrontEnd::codeProtectWarning(bool showNextTime) {
    asked.push_back("codeProtect");
    return nextAnswer(promptAnswers, nextPrompt_, PromptAnswer{false, showNextTime});
}

PromptAnswer RecordingFrontEnd::otherPartWarning(const std::string& line1, const std::string& line2,
                                                 const std::string& line3) {
    asked.push_back("otherPart:" + joinedBoxLines(line1, line2, line3));
    return nextAnswer(promptAnswers, nextPrompt_, PromptAnswer{});
}

void RecordingFrontEnd::errorList(const std::vector<std::string>& lines) {
    errorLists.push_back(lines);
}

void RecordingFrontEnd::deviceChooser(const std::vector<std::string>&) {
    asked.push_back("deviceChooser");
}

bool RecordingFrontEnd::viewsToTop(bool program, bool data) {
    if (program) redraws.push_back("programViewTop");
    if (data) redraws.push_back("dataViewTop");
    return false;
}

void RecordingFrontEnd::showProgramView(int mode) {
    redraws.push_back("programView:" + std::to_string(mode));
}

void RecordingFrontEnd::showDataView() {
    redraws.push_back("dataView");
}

void RecordingFrontEnd::statusPanel() {
    redraws.push_back("statusPanel");
}

void RecordingFrontEnd::deviceMadeCurrent(const std::string& name, bool hasData, bool showName) {
    dataEntries = hasData;
    if (showName) topLineName = name;
}

void RecordingFrontEnd::fatalScreen(const std::string&) {}

void RecordingFrontEnd::clear() {
    *this = RecordingFrontEnd();
}

bool FrontEnd::offerSavedCalibration(const std::string& line1, const std::string& line2,
                                     const std::string& saved) {
    // Each line ends its sentence: batch mode joins the lines into one.
    MessageBox(kBoxError, kModeOk, line1, line2 + ".",
               "Saved " + saved + ": --osccal saved takes it.");
    return false;
}

}  // namespace tolmak

#include "shell_core/front_end.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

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

int RecordingFrontEnd::messageBox(int, double mode, const std::string&, const std::string&,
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

// ---- Plain lines

namespace {

constexpr int kProgressBarWidth = 32;

// The highest address a progress text counts up to: the data memory for the data passes.
int progressHighest(const std::string& text) {
    const bool dataPass = text.find("Data") != std::string::npos;
    return std::max(
        1, dataPass ? static_cast<int>(gDevice.DataSize) : static_cast<int>(gDevice.ProgramSize));
}

// The operations report every 16th address.
constexpr int kProgressStep = 16;

std::string barLine(const std::string& text, int filled, const std::string& valueText) {
    return text + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kProgressBarWidth - filled), '.') + "] " +
           valueText;
}

}  // namespace

std::string labelledErrorRow(const std::string& row) {
    std::istringstream words(row);
    std::string address, wanted, read, more;
    if (!(words >> address >> wanted >> read) || (words >> more)) return row;
    return "address " + address + ", wanted " + wanted + ", read " + read;
}

std::string progressBarLine(const std::string& text, int value, int highest) {
    const int clamped = std::clamp(value, 0, std::max(1, highest));
    return barLine(text, clamped * kProgressBarWidth / std::max(1, highest),
                   progressValueText(value));
}

void PlainFrontEnd::waitNotice(const std::string& text) {
    if (text.empty() || options_.quiet) return;
    endProgressLine();
    std::fprintf(stderr, "Info: %s\n", text.c_str());
}

void PlainFrontEnd::endProgressLine() {
    if (!progressLineOpen_) return;
    // A pass that reported its last step ran to its end: the line shows the last address and a
    // full bar, not the last multiple of 16.
    const int highest = progressHighest(progressText_);
    if (lastProgress_ >= 0 && lastProgress_ + kProgressStep >= highest) {
        std::fprintf(
            stderr, "\r%s",
            barLine(progressText_, kProgressBarWidth, progressValueText(highest - 1)).c_str());
    }
    std::fputc('\n', stderr);
    progressLineOpen_ = false;
}

int PlainFrontEnd::messageBox(int kind, double, const std::string& line1, const std::string& line2,
                              const std::string& line3) {
    const std::string text = joinedBoxLines(line1, line2, line3);
    lines_.push_back(text);
    if (options_.quiet && (kind == kBoxMessage || kind == kBoxInfo)) return 0;
    endProgressLine();
    std::string title = boxTitle(kind);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    // "Message" says nothing on a line of its own ("Total time 2 sec"); the other titles say
    // what kind of line it is.
    if (title.empty() || kind == kBoxMessage) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    return 0;
}

void PlainFrontEnd::failureBox(const FailureReport& report) {
    std::string text = report.title;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += ": " + (report.labelled.empty() ? report.line3 : report.labelled);
    if (hasHint(report.hint)) {
        const BoxText& h = report.hint;
        text += ". " + joinedBoxLines(h.line1, h.line2, h.line3);
    }
    lines_.push_back(text);
    endProgressLine();
    std::string kind = boxTitle(report.kind);
    while (!kind.empty() && kind.back() == ' ') kind.pop_back();
    std::fprintf(stderr, "%s: %s\n", kind.c_str(), text.c_str());
}

void PlainFrontEnd::progressBox(const std::string& text, double) {
    endProgressLine();
    if (text == "off") {
        progressText_.clear();
        return;
    }
    progressText_ = text;
    lastProgress_ = -1;
    if (options_.quiet || !options_.progressOnTerminal) return;
    std::fprintf(stderr, "%s", progressBarLine(text, 0, progressHighest(text)).c_str());
    progressLineOpen_ = true;
}

void PlainFrontEnd::progressValue(int value) {
    if (options_.quiet || !options_.progressOnTerminal || progressText_.empty()) return;
    lastProgress_ = value;
    std::fprintf(stderr, "\r%s",
                 progressBarLine(progressText_, value, progressHighest(progressText_)).c_str());
    progressLineOpen_ = true;
}

void PlainFrontEnd::errorList(const std::vector<std::string>& lines) {
    endProgressLine();
    std::fprintf(stderr, "Errors:\n");
    for (const std::string& line : lines) {
        std::fprintf(stderr, "  %s\n", labelledErrorRow(line).c_str());
        lines_.push_back(line);
    }
}

PromptAnswer PlainFrontEnd::codeProtectWarning(bool) {
    if (options_.goOnPastCodeProtect) return {false, false};
    endProgressLine();
    std::fprintf(stderr, "Code protect is On: give --yes to program a code-protected part\n");
    return {true, false};
}

PromptAnswer PlainFrontEnd::otherPartWarning(const std::string& line1, const std::string& line2,
                                             const std::string& line3) {
    const std::string text = joinedBoxLines(line1, line2, line3);
    lines_.push_back(text);
    endProgressLine();
    if (options_.goOnPastOtherPart) {
        std::fprintf(stderr, "Warning: %s Going on (--force).\n", text.c_str());
        return {false, false};
    }
    std::fprintf(stderr, "Warning: %s Give --force to go on.\n", text.c_str());
    return {true, false};
}

}  // namespace tolmak

#include "batch/plain_front_end.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "batch/interrupt_cancel.h"
#include "catalogue/device_descriptor.h"
#include "platform/time_of_day.h"
#include "shell_core/message_box.h"

namespace tolmak {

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
    if (text.empty()) return;
    line(PlainLine::Progress, "Info: " + text);
}

void PlainFrontEnd::line(PlainLine kind, const std::string& text) {
    if (!shows(kind)) {
        if (kind == PlainLine::Information) held_.push_back(text);
        return;
    }
    endProgressLine();
    if (kind == PlainLine::Failure) held_.clear();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void PlainFrontEnd::showHeldLines() {
    if (held_.empty()) return;
    endProgressLine();
    for (const std::string& text : held_) std::fprintf(stderr, "%s\n", text.c_str());
    held_.clear();
}

void PlainFrontEnd::endProgressLine() {
    if (!progressLineOpen_) return;
    // A pass that reported its last step ran to its end: the line shows the last address and a
    // full bar, not the last multiple of 16.
    const int highest = progressTotal_ > 0 ? progressTotal_ : progressHighest(progressText_);
    if (lastProgress_ >= 0 && lastProgress_ + kProgressStep >= highest) {
        std::string last = progressValueText(highest - 1);
        if (progressTotal_ > 0) last += " of " + progressValueText(progressTotal_);
        writeProgressLine(barLine(progressText_, kProgressBarWidth, last));
    }
    std::fputc('\n', stderr);
    progressLineOpen_ = false;
}

int PlainFrontEnd::messageBox(int kind, BoxMode, const std::string& line1, const std::string& line2,
                              const std::string& line3) {
    const std::string text = joinedBoxLines(line1, line2, line3);
    lines_.push_back(text);
    std::string title = boxTitle(kind);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    const PlainLine lineKind = kind == kBoxMessage || kind == kBoxInfo || kind == kBoxInformation
                                   ? PlainLine::Information
                               : kind == kBoxWarning ? PlainLine::Warning
                                                     : PlainLine::Failure;
    // "Message" says nothing on a line of its own ("Total time 2 sec"); the other titles say
    // what kind of line it is.
    line(lineKind, title.empty() || kind == kBoxMessage ? text : title + ": " + text);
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
    std::string title = boxTitle(report.kind);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    line(PlainLine::Failure, title + ": " + text);
}

int PlainFrontEnd::givenValueBox(BoxMode, const std::string& line1, const std::string& line2,
                                 const std::string& line3) {
    const std::string text = joinedBoxLines(line1, line2, line3);
    lines_.push_back(text);
    line(PlainLine::GivenValue, "Info: " + text);
    return 0;
}

void PlainFrontEnd::progressBox(const std::string& text, double) {
    endProgressLine();
    if (text == "off") {
        progressText_.clear();
        return;
    }
    progressText_ = text;
    lastProgress_ = -1;
    progressTotal_ = 0;
    shownLength_ = 0;
    if (!shows(PlainLine::Progress) || !options_.progressOnTerminal) return;
    std::fprintf(stderr, "%s", progressBarLine(text, 0, progressHighest(text)).c_str());
    progressLineOpen_ = true;
}

void PlainFrontEnd::progressValue(int value) {
    if (!shows(PlainLine::Progress) || !options_.progressOnTerminal || progressText_.empty())
        return;
    lastProgress_ = value;
    const int highest = progressTotal_ > 0 ? progressTotal_ : progressHighest(progressText_);
    const double elapsed = secondsElapsed(progressStarted_, secondsSinceMidnight());
    const int clamped = std::clamp(value, 0, highest);
    writeProgressLine(barLine(progressText_, clamped * kProgressBarWidth / highest,
                              progressCountText(value, progressTotal_, elapsed)));
    progressLineOpen_ = true;
}

void PlainFrontEnd::progressTotal(int total) {
    progressTotal_ = total;
    progressStarted_ = secondsSinceMidnight();
}

bool PlainFrontEnd::cancelRequested() {
    return interruptRequested();
}

void PlainFrontEnd::writeProgressLine(const std::string& text) {
    // A shorter line than the one before leaves none of it behind.
    const std::size_t pad = shownLength_ > text.size() ? shownLength_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
    shownLength_ = text.size();
}

void PlainFrontEnd::errorList(const std::vector<std::string>& lines) {
    line(PlainLine::Failure, "Errors:");
    for (const std::string& difference : lines) {
        line(PlainLine::Failure, "  " + labelledErrorRow(difference));
        lines_.push_back(difference);
    }
}

PromptAnswer PlainFrontEnd::codeProtectWarning(bool) {
    if (options_.goOnPastCodeProtect) return {false, false};
    line(PlainLine::Failure, "Code protect is On: give --yes to program a code-protected part");
    return {true, false};
}

PromptAnswer PlainFrontEnd::otherPartWarning(const std::string& line1, const std::string& line2,
                                             const std::string& line3) {
    const std::string text = joinedBoxLines(line1, line2, line3);
    lines_.push_back(text);
    if (options_.goOnPastOtherPart) {
        line(PlainLine::Warning, "Warning: " + text + " Going on (--force).");
        return {false, false};
    }
    line(PlainLine::Failure, "Warning: " + text + " Give --force to go on.");
    return {true, false};
}

}  // namespace tolmak

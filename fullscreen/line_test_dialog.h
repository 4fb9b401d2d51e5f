#pragma once
// The line test on the full-screen program (Settings > Test Lines): one window that shows the
// current step, what to measure, and the data-in line as it stands, redrawn while it changes.
#include <string>
#include <vector>

#include "shell_core/line_test.h"

namespace tolmak {

// Settings > Test Lines: runs until Esc, or Enter after the last step; the lines end idle.
void LineTestDialog();

// The window of the test with its session: open while the object lives.
class LineTestScreen {
  public:
    LineTestScreen();
    ~LineTestScreen();
    LineTestScreen(const LineTestScreen&) = delete;
    LineTestScreen& operator=(const LineTestScreen&) = delete;

    // False when there is no port to test (the user has been told).
    bool ready() const { return session_.ready(); }
    // Enter: the next step; Space: the line on or off; Esc: the end. False when the test is over.
    bool handle(const std::string& key);
    // The data-in line and the simulated board read again and shown.
    void refresh();

  private:
    void draw();
    void printRow(int row, const std::string& text);

    LineTestSession session_;
    bool open_ = false;
};

}  // namespace tolmak

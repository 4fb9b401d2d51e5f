#pragma once
// The front end of the full-screen program: the toolkit's windows, dialogs and views. It always
// draws and waits for keys: tests that show nothing install the recorder instead, and tests of the
// screens start the headless display before they install this one.
#include "shell_core/front_end.h"

namespace tolmak {

class TextFrontEnd : public FrontEnd {
  public:
    int messageBox(int kind, BoxMode mode, const std::string& line1, const std::string& line2,
                   const std::string& line3) override;
    void progressBox(const std::string& text, double seconds) override;
    void progressValue(int value) override;
    // The count and the time left follow the address from here on.
    void progressTotal(int total) override;
    // Esc waiting first in the keys typed: taken, and the command stops between two words.
    // Other keys stay for after the command.
    bool cancelRequested() override;
    void bell() override;
    std::string fileNameDialog(const std::string& title, const std::string& initialText) override;
    std::string fileListDialog(const std::string& title, const std::string& pattern) override;
    PromptAnswer insertPrompt(const InsertPicture& picture) override;
    PromptAnswer codeProtectWarning(bool showNextTime) override;
    PromptAnswer otherPartWarning(const std::string& line1, const std::string& line2,
                                  const std::string& line3) override;
    // Asks: OK puts the saved value in, Cancel stops the command.
    bool offerSavedCalibration(const std::string& line1, const std::string& line2,
                               const std::string& saved) override;
    void errorList(const std::vector<std::string>& lines) override;
    void deviceChooser(const std::vector<std::string>& names) override;
    bool viewsToTop(bool program, bool data) override;
    void showProgramView(int mode) override;
    void showDataView() override;
    void statusPanel() override;
    void deviceMadeCurrent(const std::string& name, bool hasData, bool showName) override;
    void fatalScreen(const std::string& line) override;

  private:
    int progressTotal_ = 0;
    double progressStarted_ = 0;
};

// The text front end of this process.
TextFrontEnd& textFrontEnd();

}  // namespace tolmak

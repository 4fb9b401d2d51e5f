#pragma once
// The program view (window 10) and the EEPROM view (window 9) of the image, their paging, and
// the four commands that change the image by hand through the edit dialog.
#include <string>

#include "shell_core/front_end.h"

namespace tolmak {

// The views as the text interface draws them (ShowProgramView and ShowDataView forward to the
// front end).
namespace text {
void ShowProgramView(int mode);
void ShowDataView();
}  // namespace text

inline constexpr int kProgramViewWindow = 10;
inline constexpr int kDataViewWindow = 9;
inline constexpr int kProgramViewLines = 11;
inline constexpr int kDataViewLines = 4;

// Line i of the program view for the current top line and device ("" past the device's end).
std::string programViewLine(int i);
// Line k of the EEPROM view.
std::string dataViewLine(int k);

// Paging, bound to the page and keypad arrow keys.
void ProgramPageDown();
void ProgramPageUp();
void DataPageDown();
void DataPageUp();

// The kinds of the edit dialog.
inline constexpr int kEditProgramKind = 1;
inline constexpr int kEditDataKind = 2;
inline constexpr int kFillProgramKind = 3;
inline constexpr int kFillDataKind = 4;

struct EditValueResult {
    bool cancelled = true;
    int first = 0;   // the address, or the start address
    int second = 0;  // the end address; the value for kinds 1 and 2
    int value = 0;
};

// The dialog behind the four commands; focus is the control that gets the focus first.
EditValueResult EditValueDialog(const std::string& title, int kind, int address, int value,
                                int focus);

// The commands of the File menu; the caller redraws the views and the status panel.
void EditProgram();
void FillProgram();
void EditData();
void FillData();

}  // namespace tolmak

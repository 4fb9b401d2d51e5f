#pragma once
// What the program and EEPROM views show of the image: their top lines, whether their windows
// are open, and their titles (the file each part of the image came from). The image itself
// holds none of this; loading, saving and device selection set it for the views.
#include <string>

namespace tolmak {

inline constexpr const char* kEmptyProgramTitle = "Program Data";
inline constexpr const char* kEmptyDataTitle = "EE Data";

struct ViewState {
    std::string ProgramTitle = kEmptyProgramTitle;
    std::string DataTitle = kEmptyDataTitle;
    int ProgViewTop = 0;
    int DataViewTop = 0;
    bool ProgViewOpen = false;
    bool DataViewOpen = false;
};

extern ViewState gViews;

}  // namespace tolmak

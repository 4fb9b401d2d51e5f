#pragma once
// How the program and EEPROM views show the image: their top lines and whether their windows are
// open. The screen keeps them; the core asks for the first lines through the front end
// (ViewsToTop). The titles belong to the image (MemoryImage).
namespace tolmak {

struct ViewState {
    int ProgViewTop = 0;
    int DataViewTop = 0;
    bool ProgViewOpen = false;
    bool DataViewOpen = false;
};

extern ViewState gViews;

}  // namespace tolmak

#pragma once
// The bottom layer of the text user interface: colours and attributes, the console, the adapter
// name, and the rectangle operations that windows, menus and list boxes are built from. Every
// rectangle is given as left column, right column, top row, bottom row, all inclusive and 1-based.
#include <string>

namespace tolmak {

// The sixteen PC text colours; 16-31 are 0-15 blinking.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlinking = 16;

// Frame styles.
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameSingle = 1;
inline constexpr int kFrameDouble = 2;

// Code page 437 characters the toolkit draws.
inline constexpr unsigned char kCharDiamond = 4;
inline constexpr unsigned char kCharLightShade = 177;
inline constexpr unsigned char kCharSingleVertical = 179;
inline constexpr unsigned char kCharSingleRightTee = 180;
inline constexpr unsigned char kCharSingleTopRight = 191;
inline constexpr unsigned char kCharSingleBottomLeft = 192;
inline constexpr unsigned char kCharSingleLeftTee = 195;
inline constexpr unsigned char kCharSingleHorizontal = 196;
inline constexpr unsigned char kCharSingleBottomRight = 217;
inline constexpr unsigned char kCharSingleTopLeft = 218;
inline constexpr unsigned char kCharDoubleVertical = 186;
inline constexpr unsigned char kCharDoubleTopRight = 187;
inline constexpr unsigned char kCharDoubleBottomRight = 188;
inline constexpr unsigned char kCharDoubleBottomLeft = 200;
inline constexpr unsigned char kCharDoubleTopLeft = 201;
inline constexpr unsigned char kCharDoubleHorizontal = 205;

// --- Console ---------------------------------------------------------------------------------

// Clears the whole screen to blanks in the given colours and puts the write position home.
void ClearScreen(int foreground, int background);
// Writes text at the console write position in the current colour.
void ConsolePrint(const std::string& text);
// Moves the write position.
void Locate(int row, int column);
// Sets CurrentColour: foreground 0-31, background 0-15.
void SetColour(int foreground, int background);
int currentForeground();
int currentBackground();
// Writes text at (row, column) in the given colours; CurrentColour becomes those colours.
void printAt(int row, int column, const std::string& text, int foreground, int background);

// The text cursor.
void showCursor(bool visible);
void placeCursor(int row, int column);
void setCursorLines(int firstLine, int lastLine);

// --- Adapter ---------------------------------------------------------------------------------

// What the video BIOS answers to the three questions of the adapter detection.
struct VideoBiosAnswers {
    bool combinationAnswered = true;  // video service 1Ah answered with 1Ah
    int activeDisplayCode = 8;        // VGA with colour display
    bool egaPresent = false;          // video service 12h, subfunction 10h
    bool egaMonochrome = false;
    int equipmentVideoBits = 2;  // bits 4-5 of the BIOS equipment word
};

// The adapter name the answers give: "MDPA", "CGA", "ColorEGA", ... or "Unknown".
std::string adapterNameFrom(const VideoBiosAnswers& answers);
// There is no video BIOS here: the answers are those of a colour VGA unless a test sets others.
void setVideoBiosAnswers(const VideoBiosAnswers& answers);

std::string AdapterName();
// 1 when screen copies must wait for the retrace (a plain colour CGA), else 0.
extern int SnowFlag;
int DetectSnow();

// --- Colours and rectangles ------------------------------------------------------------------

int ColourAttribute(int foreground, int background);
void ShadeRect(int left, int right, int top, int bottom, int foreground, int background);
void FillRect(int left, int right, int top, int bottom);
void DrawFrame(int left, int right, int top, int bottom, int frameStyle);
void DrawPanel(int left, int right, int top, int bottom, int shadow, int frameStyle, int foreground,
               int background);
void ScrollRect(int left, int right, int top, int bottom, int lineCount, int background);

// The twenty screen-save slots: 1-10 (windows), 20, 100, 101, 150, 151, 200, 300, 400 (list box),
// 800 and 1000 (menu drop-down). Any other number names no slot and saves or restores nothing.
void SaveRect(int left, int right, int top, int bottom, int slot);
void RestoreRect(int left, int right, int top, int bottom, int slot);
bool isSaveSlot(int slot);
bool slotHoldsRect(int slot);

// Rounds twice a value halved to the nearest integer, an exact half to the even neighbour.
int halfToEven(int twice);

// For tests: every slot empty, SnowFlag 0, the adapter a colour VGA.
void resetScreenToolkit();

}  // namespace tolmak

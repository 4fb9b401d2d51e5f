#pragma once
// The window that the message and progress boxes and the dialogs share, and the colour scheme
// every window and dialog sets before it draws.
namespace tolmak {

inline constexpr int kDialogWindow = 7;

// The progress box's rows in the dialog window: its text, and the address of ProgressValue.
inline constexpr int kProgressTextRow = 3;
inline constexpr int kProgressValueRow = 5;

// Frame 0 on 7, text n on 7, title 0 on 7, highlight 11 on 3; the field colours stay.
void SetWindowColours(int textColour);

}  // namespace tolmak

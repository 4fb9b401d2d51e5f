#include "fullscreen/file_dialogs.h"

#include <filesystem>

#include "fullscreen/box_window.h"
#include "shell_core/file_list.h"
#include "shell_core/key_events.h"
#include "shell_core/message_box.h"
#include "tui/controls.h"
#include "tui/dialog.h"
#include "tui/keyboard.h"
#include "tui/list_box.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak::text {

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kNameField = 3;
constexpr int kNameWidth = 12;
constexpr int kNameMaxLength = 50;

constexpr int kListLeft = 30;
constexpr int kListRight = 50;
constexpr int kListTop = 5;
constexpr int kListBottomMost = 20;
constexpr int kRowsAboveItems = 6;
constexpr int kEmptyListBottom = 10;
constexpr int kEmptyListEntries = 5;
constexpr std::size_t kShortestName = 5;  // "x.hex"

}  // namespace

std::string FileNameDialog(const std::string& title, const std::string& initialText) {
    KeyEventsOff keysOff;
    DialogSpec spec = dialogAt(kDialogWindow, 26, 54, 7, 14, " " + title + " ");
    spec.groups = {{kNameField, kNameField, SpaceRule::Nothing, false},
                   {kCancel, kCancel, SpaceRule::Nothing, false},
                   {kOk, kOk, SpaceRule::Nothing, false}};
    spec.cancelButton = kCancel;
    spec.okButton = kOk;
    spec.startFocus = kNameField;
    spec.build = [&] {
        ButtonDefine(kDialogWindow, kCancel, 0, 6, 6, "Cancel", kPushButton);
        ButtonDefine(kDialogWindow, kOk, 1, 6, 19, "OK", kPushButton);
        FieldColours(kLightGrey, kBlack);
        FieldDefine(kDialogWindow, kNameField, initialText, 3, 7, kNameWidth, kNameMaxLength,
                    "File:", kClassAny);
        // The cursor starts in front of the extension, so the typed name lands before it.
        StuffKeys(kKeyHome);
    };
    SetWindowColours(kBlack);
    if (runDialog(spec) != DialogEnd::Accepted) return "";
    return FieldValue(kNameField);
}

std::string FileListDialog(const std::string& title, const std::string& pattern) {
    KeyEventsOff keysOff;
    const std::vector<std::string> names = matchingFiles(std::filesystem::current_path(), pattern);
    const int n = static_cast<int>(names.size());
    std::vector<std::string> items;
    int bottom = kEmptyListBottom;
    if (n == 0) {
        items.assign(kEmptyListEntries, "");
        items[0] = "Nothing to open";
    } else {
        const auto width = static_cast<std::size_t>(kListRight - kListLeft - 2);
        items = shortenedNames(names, width);
        // The list box needs two entries; a lone file gets an empty row below it.
        if (items.size() < 2) items.emplace_back();
        bottom = n > kListBottomMost - kRowsAboveItems - 1 ? kListBottomMost : n + kRowsAboveItems;
    }
    const int chosen = ListBox(kListLeft, kListRight, kListTop, bottom, items, title, 1,
                               kFrameDouble, kBlack, kLightGrey, kLightCyan, kCyan);
    if (chosen < 1 || chosen > n) return "";
    const std::string& name = names[static_cast<std::size_t>(chosen - 1)];
    return name.size() < kShortestName ? "" : name;
}

}  // namespace tolmak::text

#include "operations/file_commands.h"

#include "catalogue/device_descriptor.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "operations/operation_frame.h"
#include "operations/status_lines.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kOpenViewsAfresh = 0;
constexpr int kRedrawViews = 1;

// What tells one kind of file from the other on the way to and from the user.
struct FileKindRow {
    bool isDataFile;
    const char* openTitle;  // of the file-name dialog
    const char* listTitle;  // of the file-list dialog
    const char* saveTitle;
    std::string Settings::*extension;
    std::string Settings::*lastUsed;
};

const FileKindRow& rowOf(HexFileKind kind) {
    static const FileKindRow program{false,
                                     "Open Program File",
                                     " Open Program File ",
                                     "Save Program File",
                                     &Settings::ProgramExtension,
                                     &Settings::LastUsedProgFile};
    static const FileKindRow data{true,
                                  "Open Data File",
                                  " Open Data File ",
                                  "Save Data File",
                                  &Settings::DataExtension,
                                  &Settings::LastUsedDataFile};
    return kind == HexFileKind::Program ? program : data;
}

std::string offeredExtension(const FileKindRow& row) {
    return "." + gSettings.*row.extension;
}

void show(const std::vector<BoxText>& messages) {
    for (const BoxText& box : messages)
        MessageBox(box.kind, box.mode, box.line1, box.line2, box.line3);
}

HexLoad load(HexFileKind kind, std::string name, bool byName) {
    if (kind == HexFileKind::Data) return LoadDataFile(std::move(name), byName);
    // A change of device clears the image and redraws the panel and views inside the selection;
    // the file's image replaces it after.
    return LoadProgramFile(std::move(name), byName, [](const std::string& device) {
        gDevice.Name = device;
        SelectDevice(kSelectByName);
    });
}

void saveAs(HexFileKind kind, const std::string& name) {
    const HexSave save = saveHexFile(name, rowOf(kind).isDataFile);
    show(save.messages);
    if (!save.written) return;
    if (kind == HexFileKind::Data) {
        ShowDataView();
        return;
    }
    ViewsToTop(true, false);
    ShowProgramView(kRedrawViews);
}

}  // namespace

void openHexFile(HexFileKind kind, bool byName) {
    const FileKindRow& row = rowOf(kind);
    const std::string offered = offeredExtension(row);
    std::string name;
    if (byName) {
        name = gSettings.*row.lastUsed + offered;
    } else if (gSettings.OpenFileType == 1) {
        name = FileNameDialog(row.openTitle, offered);
    } else {
        name = FileListDialog(row.listTitle, "*" + offered);
    }
    openHexFileNamed(kind, std::move(name), byName);
}

void openHexFileNamed(HexFileKind kind, std::string name, bool byName) {
    const HexLoad loaded = load(kind, std::move(name), byName);
    show(loaded.messages);
    // A file not loaded changed nothing to redraw.
    if (!loaded.attempted || loaded.outcome != HexReadOutcome::Loaded) return;
    if (kind == HexFileKind::Data) {
        ViewsToTop(false, true);
        ShowDataView();
        return;
    }
    // A program load by name is redrawn by its caller, once whatever else it loads is in.
    if (byName) return;
    ViewsToTop(true, false);
    ShowProgramView(kOpenViewsAfresh);
    UpdateIdWords();
    StatusPanel();
}

void OpenProgramFile(bool byName) {
    openHexFile(HexFileKind::Program, byName);
}
void OpenDataFile(bool byName) {
    openHexFile(HexFileKind::Data, byName);
}
void openProgramFileNamed(std::string name, bool byName) {
    openHexFileNamed(HexFileKind::Program, std::move(name), byName);
}
void openDataFileNamed(std::string name, bool byName) {
    openHexFileNamed(HexFileKind::Data, std::move(name), byName);
}

void SaveProgramFile() {
    saveAs(HexFileKind::Program, FileNameDialog(rowOf(HexFileKind::Program).saveTitle,
                                                offeredExtension(rowOf(HexFileKind::Program))));
}
void SaveDataFile() {
    saveAs(HexFileKind::Data, FileNameDialog(rowOf(HexFileKind::Data).saveTitle,
                                             offeredExtension(rowOf(HexFileKind::Data))));
}
void saveProgramFileAs(const std::string& name) {
    saveAs(HexFileKind::Program, name);
}
void saveDataFileAs(const std::string& name) {
    saveAs(HexFileKind::Data, name);
}

}  // namespace tolmak

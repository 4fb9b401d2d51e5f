#pragma once
// The commands that open and save HEX files, program and data files alike: the name (remembered,
// or asked for through the file dialogs of the front end), the load or save, the boxes it gave,
// and the redraw of what it changed.
#include <string>

namespace tolmak {

enum class HexFileKind { Program, Data };

// Loads a program or data HEX file: byName loads the remembered file, else the user is asked.
// Tells the user what the load found. A loaded data file redraws the EEPROM view; an asked-for
// program file redraws both views and the panel (one loaded by name is redrawn by its caller).
void openHexFile(HexFileKind kind, bool byName);
// The same once the name is known (from the remembered names or from a dialog).
void openHexFileNamed(HexFileKind kind, std::string name, bool byName);

void OpenProgramFile(bool byName);
void OpenDataFile(bool byName);
void openProgramFileNamed(std::string name, bool byName);
void openDataFileNamed(std::string name, bool byName);

// The "Save Program" and "Save Data" commands: the name from the file-name dialog, whatever the
// OpenFileType setting says.
void SaveProgramFile();
void SaveDataFile();
// The saves once the name is known; a saved program file shows the program view from its top
// line, a saved data file redraws the EEPROM view where it stands.
void saveProgramFileAs(const std::string& name);
void saveDataFileAs(const std::string& name);

}  // namespace tolmak

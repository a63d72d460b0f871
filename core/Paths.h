#pragma once

#include <QString>

// Where the settings and data files live: the folder of --data-dir; else, for an installed copy,
// the user's configuration folder; else the program's own folder, as a copy run from its build
// or unpacked folder has always done.
namespace paths {

void setDataDir(const QString& folder);  // empty: chosen as above
QString dataFolder();                    // with trailing separator
QString settingsFilePath();              // the folder followed by "velkin.ini"
// Makes the data folder, readable by its owner only, when it is missing. Empty when it is there,
// else "Impossible de créer le dossier <folder>" and the system's reason on a second line.
QString makeDataFolder();

// The folder of the program's executable; tests put another in its place (empty: the real one).
QString programFolder();
void setProgramFolder(const QString& folder);
// Installed: the help file lies in ../share/velkin from the program's folder.
bool isInstalledCopy();
// The settings file with every "velkin.ini" in its path replaced by the given file name.
QString dataFilePath(const QString& settingsFile, const QString& fileName);

// The settings file this run reads and writes, chosen at the first show (empty before).
const QString& currentSettingsFile();
void setCurrentSettingsFile(const QString& path);

QString markerFilePath();
void setMarkerFilePath(const QString& path);  // tests

// "Velkin.hlp" in ../share/velkin for an installed copy, else beside the program.
QString helpFilePath();

}  // namespace paths

#pragma once

#include <QString>

// Where the settings and data files live: the program's folder, or the folder of --data-dir.
namespace paths {

void setDataDir(const QString& folder);  // empty: the program's own folder
QString programFolder();                 // with trailing separator
QString settingsFilePath();              // the folder followed by "velkin.ini"
// The settings file with every "velkin.ini" in its path replaced by the given file name.
QString dataFilePath(const QString& settingsFile, const QString& fileName);

// The settings file this run reads and writes, chosen at the first show (empty before).
const QString& currentSettingsFile();
void setCurrentSettingsFile(const QString& path);

QString markerFilePath();
void setMarkerFilePath(const QString& path);  // tests

QString helpFilePath();  // "Velkin.hlp" beside the program

}  // namespace paths

#pragma once

#include <QString>

// Where the settings and data files live: the program's folder, or the folder of --data-dir.
namespace paths {

void setDataDir(const QString& folder);  // empty: the program's own folder
QString programFolder();                 // with trailing separator
QString settingsFilePath();              // the folder followed by "velkin.ini"
// CheminIni with every "velkin.ini" replaced by the given file name.
QString dataFilePath(const QString& cheminIni, const QString& fileName);

QString markerFilePath();
void setMarkerFilePath(const QString& path);  // tests

QString helpFilePath();  // "Velkin.hlp" beside the program

}  // namespace paths

extern QString CheminIni;

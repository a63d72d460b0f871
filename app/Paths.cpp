/*
 * Builds the settings path from one stored folder, read afresh at each call. A setDataDir() call
 * therefore changes only paths asked for later. The marker path is held separately, and the help
 * file ignores the data folder.
 */
#include "app/Paths.h"

#include <QCoreApplication>
#include <QDir>

#include "app/AppInfo.h"
#include "app/ProfileFile.h"

QString CheminIni;

namespace paths {

namespace {

QString& dataDir() {
    static QString folder;
    return folder;
}

QString& markerFile() {
    static QString path = appinfo::kDefaultMarkerFile;
    return path;
}

}  // namespace

void setDataDir(const QString& folder) {
    // Absolute, so a later change of the current folder (the file dialogs) cannot move it.
    dataDir() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString programFolder() {
    // With no data folder set, the QCoreApplication object must already exist.
    const QString folder = dataDir().isEmpty() ? QCoreApplication::applicationDirPath() : dataDir();
    // "/data" becomes "/data/", while the root "/" already ends with the separator.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString settingsFilePath() {
    return programFolder() + appinfo::kSettingsFileName;
}

QString dataFilePath(const QString& cheminIni, const QString& fileName) {
    return replaceAll(cheminIni, appinfo::kSettingsFileName, fileName);
}

QString markerFilePath() {
    return markerFile();
}

void setMarkerFilePath(const QString& path) {
    markerFile() = path;
}

QString helpFilePath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + appinfo::kHelpFileName;
}

}  // namespace paths

#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>

#include "core/AppInfo.h"
#include "core/ProfileFile.h"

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
    const QString folder = dataDir().isEmpty() ? QCoreApplication::applicationDirPath() : dataDir();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString settingsFilePath() {
    return programFolder() + appinfo::kSettingsFileName;
}

QString dataFilePath(const QString& settingsFile, const QString& fileName) {
    return replaceAll(settingsFile, appinfo::kSettingsFileName, fileName);
}

namespace {
QString& settingsFileInUse() {
    static QString path;
    return path;
}
}  // namespace

const QString& currentSettingsFile() {
    return settingsFileInUse();
}

void setCurrentSettingsFile(const QString& path) {
    settingsFileInUse() = path;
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

/*
 * Answers where the program's files lie: data folder, settings, marker and help file. The choices
 * rest on a few process-wide values that setters replace, and the paths are worked out anew at
 * each call, so a setter affects later answers but not strings already handed out. Whether the
 * copy is installed decides both the default data folder and the help file's place. The statics
 * carry no lock.
 */
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/AppInfo.h"
#include "core/InstallLayout.h"
#include "core/ProfileFile.h"

namespace paths {

namespace {

// Returns a reference to a static made at first use, so the setter assigns through it; empty means
// no folder was set.
QString& dataDir() {
    static QString folder;
    return folder;
}

QString& programFolderInUse() {
    static QString folder;
    return folder;
}

QString withSeparator(const QString& folder) {
    // Callers append file names directly, so a folder must end in exactly one added slash; "/"
    // stays "/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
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

QString dataFolder() {
    // A folder set explicitly wins over everything; next comes the installed copy's settings
    // folder, and last the program's own folder.
    if (!dataDir().isEmpty()) return withSeparator(dataDir());
    if (isInstalledCopy())
        return withSeparator(
            installlayout::configFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()));
    return withSeparator(programFolder());
}

QString makeDataFolder() {
    // An existing folder counts as success, so this can be called at every start.
    const QString reason = installlayout::makePrivateFolder(dataFolder());
    if (reason.isEmpty()) return {};
    return QStringLiteral("Impossible de créer le dossier %1\n%2")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(dataFolder())), reason);
}

QString programFolder() {
    return programFolderInUse().isEmpty() ? QCoreApplication::applicationDirPath()
                                          : programFolderInUse();
}

void setProgramFolder(const QString& folder) {
    // An empty folder brings back the application's own directory. The value also steers
    // isInstalledCopy(), and through it the data folder and help file.
    programFolderInUse() = folder;
}

bool isInstalledCopy() {
    // Asks the disk each time, with no remembered answer, so it follows a changed program folder.
    return QFileInfo::exists(installlayout::installedHelpFile(programFolder()));
}

QString settingsFilePath() {
    return dataFolder() + appinfo::kSettingsFileName;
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
    return isInstalledCopy() ? installlayout::installedHelpFile(programFolder())
                             : withSeparator(programFolder()) + appinfo::kHelpFileName;
}

}  // namespace paths

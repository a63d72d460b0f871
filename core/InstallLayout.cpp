/*
 * Derives an installed copy's help file and settings folder from paths alone, and creates a
 * private folder on disk, handing a failure back as text.
 */
#include "core/InstallLayout.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace installlayout {

QString installedHelpFile(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/velkin/Velkin.hlp"));
}

QString configFolder(const QString& xdgConfigHome, const QString& home) {
    const QString base =
        QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/velkin"));
}

QString makePrivateFolder(const QString& path) {
    // Cleaning drops a final slash; with it, absolutePath() would give the folder itself instead
    // of its parent.
    const QFileInfo folder(QDir::cleanPath(path));
    if (folder.isDir()) return {};
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder.absolutePath()).toStdString(),
                                        error);
    if (error) return QString::fromLocal8Bit(error.message());
    // Only this last folder gets the owner-only mode, set as it is created; missing parents get
    // the default one. A plain file of that name fails here.
    if (::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), S_IRWXU) != 0)
        return qt_error_string(errno);
    return {};
}

}  // namespace installlayout

#include "core/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

namespace installlayout {

QString installedHelpFile(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/velkin/Velkin.hlp"));
}

QString configFolder(const QString& xdgConfigHome, const QString& home) {
    const QString base =
        QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/velkin"));
}

bool makePrivateFolder(const QString& path) {
    const QFileInfo folder(QDir::cleanPath(path));
    if (folder.isDir()) return true;
    if (!QDir().mkpath(folder.absolutePath())) return false;
    return QDir().mkdir(folder.absoluteFilePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace installlayout

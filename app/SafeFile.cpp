/*
 * Writes the bytes through a QSaveFile, whose commit() alone replaces the target; each failure
 * returns the file's error text and leaves the old content in place.
 */
#include "app/SafeFile.h"

#include <QSaveFile>

QString writeFileSafely(const QString& path, const QByteArray& bytes,
                        QFileDevice::Permissions permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

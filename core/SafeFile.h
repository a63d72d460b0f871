#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a whole file safely: a temporary file in the same folder, synced to the disk, then a
// rename and a sync of the folder, so a crash, a power cut or a full disk never leaves an empty
// or half file; on any failure the original stays as it was. Returns an empty text on success,
// else "Impossible d'écrire dans <path>" and the system's reason on a second line. The files
// hold the user's contacts and messages: by default only their owner may read them.
QString writeFileSafely(const QString& path, const QByteArray& bytes,
                        QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner);

// The same without waiting for the disk, for a file whose loss costs only work done again: still
// whole, the old file or the new one whatever happens to the program, but a power cut soon after
// may leave the old one, or an empty one. Syncing takes tens of milliseconds on a busy disk.
QString writeFileWithoutSync(const QString& path, const QByteArray& bytes,
                             QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                                    QFileDevice::WriteOwner);

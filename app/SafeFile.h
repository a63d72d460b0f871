#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a whole file safely: a temporary file in the same folder, then a rename, so a crash or
// a full disk never leaves half a file. Returns an empty text on success, else the reason.
QString writeFileSafely(const QString& path, const QByteArray& bytes,
                        QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ReadGroup |
                                                               QFileDevice::ReadOther);

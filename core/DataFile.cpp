/*
 * Reads data files whole and replaces them through writeFileSafely, turning failures into
 * exceptions that carry the path. updateDataFile chains lock, read, change and write, so a throw
 * skips the later steps.
 */
#include "core/DataFile.h"

#include <QDir>
#include <QFile>

#include "core/FileLock.h"
#include "core/SafeFile.h"

DataFileError::DataFileError(const QString& path, const QString& fault, bool readInPart)
    : std::runtime_error(
          QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), fault).toStdString()),
      path_(path),
      fault_(fault),
      readInPart_(readInPart) {}

QString DataFileError::text() const {
    return QString::fromUtf8(what());
}

QByteArray readDataFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw DataFileError(path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails midway; only the error state tells.
    if (file.error() != QFileDevice::NoError) throw DataFileError(path, file.errorString());
    return bytes;
}

QByteArray readDataFileIfAny(const QString& path) {
    return QFile::exists(path) ? readDataFileBytes(path) : QByteArray();
}

void writeDataFile(const QString& path, const QByteArray& bytes) {
    if (const QString failure = writeFileSafely(path, bytes); !failure.isEmpty())
        throw DataFileWriteError(path, failure);
}

void updateDataFile(
    const QString& path,
    const std::function<QByteArray(const std::optional<QByteArray>& current)>& change) {
    // Lives until the function returns, so the lock still covers the write.
    const FileLock lock(path);
    if (!lock.failure().isEmpty()) throw DataFileError(path, lock.failure());
    // An empty file gives empty bytes, a missing one nullopt.
    const std::optional<QByteArray> current =
        QFile::exists(path) ? std::optional(readDataFileBytes(path)) : std::nullopt;
    writeDataFile(path, change(current));
}

#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// A data file (the address book, the groups, the received list, a saved list) that could not
// be read whole, or written: the file and what stopped it. text() is what the user is shown,
// in the windows and on the command line alike.
class DataFileError : public std::runtime_error {
public:
    DataFileError(const QString& path, const QString& fault, bool readInPart = false);

    const QString& path() const { return path_; }
    const QString& fault() const { return fault_; }
    // The reading stopped or skipped past a point, and what came before it was taken.
    bool readInPart() const { return readInPart_; }
    QString text() const;

private:
    QString path_;
    QString fault_;
    bool readInPart_;
};

// The data file could not be written; fault() is the system's reason.
class DataFileWriteError : public DataFileError {
public:
    using DataFileError::DataFileError;
};

// What a data file held, as far as its reading went. When it stopped early or skipped bytes,
// `unread` says where: the content read so far is kept, and the file must not be overwritten
// with it, or what could not be read would be lost.
template <class Content>
struct DataFileRead {
    Content content{};
    std::optional<DataFileError> unread;

    // The content of a file read whole; else throws what stopped the reading.
    const Content& whole() const {
        if (unread) throw *unread;
        return content;
    }
};

// The bytes of a data file; throws DataFileError when it cannot be read.
QByteArray readDataFileBytes(const QString& path);
// The same, with a missing file read as an empty one.
QByteArray readDataFileIfAny(const QString& path);
// Writes the file whole and safely; throws DataFileWriteError when it cannot.
void writeDataFile(const QString& path, const QByteArray& bytes);

// A read-change-write of a data file several Velkin processes may share (the windows and a
// command), under the file's FileLock so that none loses what another wrote: `change` gets the
// file's bytes as they stand (none when there is no file) and gives the bytes to write. Throws
// DataFileError when the lock cannot be had or the file cannot be read or written; `change` may
// throw it too, leaving the file as it is.
void updateDataFile(
    const QString& path,
    const std::function<QByteArray(const std::optional<QByteArray>& current)>& change);

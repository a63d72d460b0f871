#pragma once

#include <QByteArray>
#include <QString>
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
// Writes the file whole and safely; throws DataFileError when it cannot.
void writeDataFile(const QString& path, const QByteArray& bytes);

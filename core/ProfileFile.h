#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class FileLock;
struct ProfileLines;

// Raised when the settings file cannot be written: "Impossible d'écrire dans <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The INI-style settings file: sections and keys matched without regard to case, a key found in
// any section of its name (the first in file order counts), unknown lines kept, a UTF-8
// byte-order mark skipped, every write saved to disk at once (whole file, temporary file then
// rename, owner-only). Every call goes to the file itself, so several accessors of one file never
// undo each other, and every write reads, changes and saves the file under a FileLock, so
// several processes never do either; a write also throws ProfileWriteError when that lock cannot
// be had in time. A value's line breaks are written as blanks and a NUL ends it: a value never
// adds a line.
class ProfileFile {
public:
    explicit ProfileFile(const QString& path);
    ~ProfileFile();
    ProfileFile(ProfileFile&&) noexcept;
    ProfileFile& operator=(ProfileFile&&) noexcept;

    // A copy of the file as it is now whose reads all come from that one reading, for reading
    // many keys at once (one reading of a large file per key made a send cost seconds). Its
    // writes go to the file as ever, and its reads see them.
    ProfileFile snapshot() const;

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    // Raw bytes of a value after the usual trimming and unquoting, never decoded and not cut
    // to the length of a text (for scrambled passwords).
    QByteArray readBytes(const QString& section, const QString& key) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeBytes(const QString& section, const QString& key, const QByteArray& value);

    // The writes made after holdWrites() go to a copy in memory (which the reads see too) and
    // reach the file in one whole-file write at saveHeldWrites(): the same bytes as writing them
    // one by one, but one write, and a crash cannot leave half of them. Both throw
    // ProfileWriteError: holdWrites() when the file is there but cannot be read, the save when
    // the file cannot be written.
    // Between the two, other processes' writes to the file wait (up to a second), so the held
    // copy stays the file's truth. A hold that is never saved ends with the object.
    void holdWrites();
    void saveHeldWrites();

    // Runs `change` on the file as it stands on disk and saves what it changed in one write,
    // all under the lock: a read-change-write that loses nothing another process wrote
    // meanwhile. Inside a hold it is part of that hold. Throws as holdWrites() and the save do.
    void update(const std::function<void(ProfileFile&)>& change);

    const QString& path() const { return path_; }

private:
    // The file's contents, read now unless held or a snapshot; null when the file exists but
    // cannot be read.
    std::shared_ptr<ProfileLines> contents() const;
    std::shared_ptr<ProfileLines> loadContents() const;
    // The value after trimming and unquoting; no value when the key is not there.
    std::optional<QByteArray> readValue(const QString& section, const QString& key) const;
    void writeValue(const QString& section, const QString& key, const QByteArray& value);
    std::unique_ptr<FileLock> lock() const;
    void dropHeldWrites();
    void saveContents(const ProfileLines& contents) const;
    ProfileWriteError writeError() const;

    QString path_;
    std::shared_ptr<ProfileLines> held_;  // while writes are held
    std::unique_ptr<FileLock> heldLock_;  // while writes are held
    bool heldChanged_ = false;
    bool isSnapshot_ = false;
    std::shared_ptr<ProfileLines> snapshot_;  // a snapshot's one reading
};

// The same reading and writing rules on a file's bytes in memory, for checks that need no file.
// The value of a key after trimming and unquoting (no value when the key is not there):
std::optional<QByteArray> profileValue(const QByteArray& fileBytes, const QString& section,
                                       const QString& key);
// The file's bytes with one key written:
QByteArray withProfileValue(const QByteArray& fileBytes, const QString& section, const QString& key,
                            const QByteArray& value);
// A value as readString gives it (decoded, cut to its longest length), and a text as
// readInteger reads it (no value when it is no integer):
QString profileString(const QByteArray& value);
std::optional<int> profileInteger(const QString& text);

// What readBytes gives back for a value written with writeBytes: a line cannot carry line
// breaks or a NUL, and loses blanks around the value and a pair of enclosing quotes.
QByteArray valueReadBack(const QByteArray& value);

// Replace-all: every occurrence, left to right, case-sensitive, replaced text never rescanned.
QString replaceAll(const QString& source, const QString& search, const QString& replacement);

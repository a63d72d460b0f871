#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// Raised when the settings file cannot be written: "Impossible d'écrire dans <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The INI-style settings file: sections and keys matched without regard to case, unknown lines
// kept, every write saved to disk at once (whole file, temporary file then rename, owner-only).
// Every call goes to the file itself, so several accessors of one file never undo each other.
// A value's line breaks are written as blanks and a NUL ends it: a value never adds a line.
class ProfileFile {
public:
    explicit ProfileFile(const QString& path);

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
    void holdWrites();
    void saveHeldWrites();

    const QString& path() const { return path_; }

private:
    // No value when the file exists but cannot be read.
    std::optional<QList<QByteArray>> loadLines() const;
    // The value after trimming and unquoting; no value when the key is not there.
    std::optional<QByteArray> readValue(const QString& section, const QString& key) const;
    void writeValue(const QString& section, const QString& key, const QByteArray& value);
    void saveLines(const QList<QByteArray>& lines) const;
    ProfileWriteError writeError() const;

    QString path_;
    std::optional<QList<QByteArray>> heldLines_;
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

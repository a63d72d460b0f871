#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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
class ProfileFile {
public:
    explicit ProfileFile(const QString& path);

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    // Raw bytes of a value after the usual trimming and unquoting (for scrambled passwords).
    QByteArray readBytes(const QString& section, const QString& key) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeBytes(const QString& section, const QString& key, const QByteArray& value);

    const QString& path() const { return path_; }

private:
    QString path_;
    QList<QByteArray> lines_;
};

// Replace-all: every occurrence, left to right, case-sensitive, replaced text never rescanned.
QString replaceAll(const QString& source, const QString& search, const QString& replacement);

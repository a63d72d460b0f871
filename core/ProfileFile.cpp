#include "core/ProfileFile.h"

#include <QFile>
#include <limits>

#include "core/SafeFile.h"
#include "core/StoredText.h"

namespace {

// A text value longer than this comes back cut, as the settings file always did.
constexpr int kMaxValueLength = 2047;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray withoutBlanks(const QByteArray& bytes) {
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && isBlank(bytes[start])) ++start;
    while (end > start && isBlank(bytes[end - 1])) --end;
    return bytes.mid(start, end - start);
}

QByteArray unquoted(const QByteArray& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The bytes that go on the value's line: nothing after a NUL, line breaks turned to blanks.
QByteArray lineSafe(const QByteArray& value) {
    const qsizetype nul = value.indexOf('\0');
    QByteArray safe = nul < 0 ? value : value.left(nul);
    safe.replace('\r', ' ').replace('\n', ' ');
    return safe;
}

bool sameName(const QByteArray& stored, const QString& name) {
    return decodeStoredText(stored).compare(name, Qt::CaseInsensitive) == 0;
}

// The name of a section line "[name]", or no value for any other line.
std::optional<QByteArray> sectionName(const QByteArray& line) {
    const QByteArray text = withoutBlanks(line);
    if (!text.startsWith('[')) return std::nullopt;
    const qsizetype close = text.indexOf(']');
    return withoutBlanks(text.mid(1, close < 0 ? -1 : close - 1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;  // as it stands on the line, blanks included
};

std::optional<KeyLine> keyLine(const QByteArray& line) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) return std::nullopt;
    return KeyLine{withoutBlanks(line.left(equals)), line.mid(equals + 1)};
}

struct Place {
    qsizetype section = -1;  // the section's line
    qsizetype key = -1;      // the key's line
    qsizetype end = -1;      // where a new key of the section goes
};

// The first section of that name and the first line of that key in it.
Place find(const QList<QByteArray>& lines, const QString& section, const QString& key) {
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (place.section >= 0) break;
            if (sameName(*name, section)) place.section = place.end = i;
            continue;
        }
        if (place.section < 0) continue;
        // A new key goes after the section's last non-blank line, before blank separators.
        if (!withoutBlanks(lines[i]).isEmpty()) place.end = i;
        const auto entry = keyLine(lines[i]);
        if (entry && place.key < 0 && sameName(entry->key, key)) place.key = i;
    }
    if (place.end >= 0) ++place.end;
    return place;
}

QList<QByteArray> splitFileLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

std::optional<int> digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (base == 16 && u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (base == 16 && u >= 'A' && u <= 'F') return u - 'A' + 10;
    return std::nullopt;
}

// An optional sign, then decimal digits or hexadecimal ones after "$", "x", "X", "0x" or "0X";
// anything else, or a value outside 32 bits, is no integer.
std::optional<int> parseInteger(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const auto digit = digitValue(text[i], base);
        if (!digit) return std::nullopt;
        magnitude = magnitude * base + *digit;
        if (magnitude > qint64(1) << 31) return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return int(value);
}

QString cutToLength(const QString& text, int characters) {
    qsizetype end = 0;
    for (int count = 0; end < text.size() && count < characters; ++count)
        end +=
            (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate())
                ? 2
                : 1;
    return text.left(end);
}

std::optional<QByteArray> valueIn(const QList<QByteArray>& lines, const QString& section,
                                  const QString& key) {
    const Place place = find(lines, section, key);
    if (place.key < 0) return std::nullopt;
    return unquoted(withoutBlanks(keyLine(lines[place.key])->value));
}

// Replaces the key's line, else adds it at the end of its section, adding the section at the
// end of the file when it is missing.
void setValueIn(QList<QByteArray>& lines, const QString& section, const QString& key,
                const QByteArray& value) {
    const Place place = find(lines, section, key);
    if (place.key >= 0) {
        lines[place.key] = keyLine(lines[place.key])->key + '=' + lineSafe(value);
        return;
    }
    const QByteArray line = key.toUtf8() + '=' + lineSafe(value);
    if (place.section >= 0) {
        lines.insert(place.end, line);
    } else {
        lines.append('[' + section.toUtf8() + ']');
        lines.append(line);
    }
}

QByteArray joinedLines(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

std::optional<QByteArray> profileValue(const QByteArray& fileBytes, const QString& section,
                                       const QString& key) {
    return valueIn(splitFileLines(fileBytes), section, key);
}

QByteArray withProfileValue(const QByteArray& fileBytes, const QString& section, const QString& key,
                            const QByteArray& value) {
    QList<QByteArray> lines = splitFileLines(fileBytes);
    setValueIn(lines, section, key, value);
    return joinedLines(lines);
}

QString profileString(const QByteArray& value) {
    return cutToLength(decodeStoredText(value), kMaxValueLength);
}

std::optional<int> profileInteger(const QString& text) {
    return parseInteger(text);
}

QByteArray valueReadBack(const QByteArray& value) {
    return unquoted(withoutBlanks(lineSafe(value)));
}

ProfileFile::ProfileFile(const QString& path) : path_(path) {}

std::optional<QList<QByteArray>> ProfileFile::loadLines() const {
    if (heldLines_) return heldLines_;
    QFile file(path_);
    if (!file.exists()) return QList<QByteArray>{};
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return splitFileLines(file.readAll());
}

std::optional<QByteArray> ProfileFile::readValue(const QString& section, const QString& key) const {
    const auto lines = loadLines();
    if (!lines) return std::nullopt;
    return valueIn(*lines, section, key);
}

QByteArray ProfileFile::readBytes(const QString& section, const QString& key) const {
    return readValue(section, key).value_or(QByteArray());
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& def) const {
    const auto value = readValue(section, key);
    if (!value) return def;
    return profileString(*value);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int def) const {
    return parseInteger(readString(section, key, QString())).value_or(def);
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    writeValue(section, key, value.toUtf8());
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int value) {
    writeValue(section, key, QByteArray::number(value));
}

void ProfileFile::writeBool(const QString& section, const QString& key, bool value) {
    writeValue(section, key, value ? "1" : "0");
}

void ProfileFile::writeBytes(const QString& section, const QString& key, const QByteArray& value) {
    writeValue(section, key, value);
}

void ProfileFile::writeValue(const QString& section, const QString& key, const QByteArray& value) {
    // A file that is there but unreadable would be replaced by this one key: refuse instead.
    auto lines = loadLines();
    if (!lines) throw writeError();
    setValueIn(*lines, section, key, value);
    if (heldLines_)
        heldLines_ = std::move(*lines);
    else
        saveLines(*lines);
}

void ProfileFile::holdWrites() {
    auto lines = loadLines();
    if (!lines) throw writeError();
    heldLines_ = std::move(*lines);
}

void ProfileFile::saveHeldWrites() {
    if (!heldLines_) return;
    const QList<QByteArray> lines = std::move(*heldLines_);
    heldLines_.reset();
    saveLines(lines);
}

void ProfileFile::saveLines(const QList<QByteArray>& lines) const {
    if (!writeFileSafely(path_, joinedLines(lines),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)
             .isEmpty())
        throw writeError();
}

ProfileWriteError ProfileFile::writeError() const {
    return ProfileWriteError(QStringLiteral("Impossible d'écrire dans %1").arg(path_));
}

QString replaceAll(const QString& source, const QString& search, const QString& replacement) {
    if (search.isEmpty()) return source;
    // QString::replace scans left to right and never rescans the text it inserted.
    return QString(source).replace(search, replacement, Qt::CaseSensitive);
}

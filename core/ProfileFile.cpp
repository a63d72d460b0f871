#include "core/ProfileFile.h"

#include <QFile>
#include <QHash>
#include <limits>

#include "core/FileLock.h"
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

bool isBlankLine(const QByteArray& line) {
    for (const char c : line)
        if (!isBlank(c)) return false;
    return true;
}

// A name as names are compared: without regard to case.
QByteArray foldedName(const QByteArray& stored) {
    bool ascii = true;
    for (const char c : stored) ascii = ascii && uchar(c) < 0x80;
    return ascii ? stored.toLower() : decodeStoredText(stored).toCaseFolded().toUtf8();
}

QByteArray foldedName(const QString& name) {
    return name.toCaseFolded().toUtf8();
}

// The name of a section line "[name]", or no value for any other line.
std::optional<QByteArray> sectionName(const QByteArray& line) {
    qsizetype start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    if (start == line.size() || line[start] != '[') return std::nullopt;
    const QByteArray text = withoutBlanks(line);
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

QList<QByteArray> splitFileLines(QByteArrayView bytes) {
    // Some editors open a UTF-8 file with a byte-order mark; it is no part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QList<QByteArray> lines = bytes.toByteArray().split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

}  // namespace

// The file's lines and where its sections and keys are, found when first needed: the sections
// in one light pass, the keys of a section name when one of them is first asked for. Reading
// many keys costs one pass however large the file, and the lines of sections never asked about
// (a large unknown one, say) are never taken apart.
struct ProfileLines {
    explicit ProfileLines(QList<QByteArray> fileLines) : lines(std::move(fileLines)) {}

    QList<QByteArray> lines;

    // The line of the key in the first section of that name that holds it; -1 when none does.
    qsizetype keyLineOf(const QString& section, const QString& key) {
        const QByteArray name = foldedName(section);
        auto keys = keys_.find(name);
        if (keys == keys_.end()) keys = keys_.insert(name, keysOf(name));
        return keys->value(foldedName(key), -1);
    }

    // Where a new key of the section goes: after the last non-blank line of the first section
    // of that name; -1 when there is none.
    qsizetype newKeyLineOf(const QString& section) {
        const QList<Range> ranges = sections().value(foldedName(section));
        if (ranges.isEmpty()) return -1;
        qsizetype end = ranges.first().end;
        while (end - 1 > ranges.first().start && isBlankLine(lines[end - 1])) --end;
        return end;
    }

    // Lines were added or removed: the places are found again when next needed.
    void linesMoved() {
        sections_.reset();
        keys_.clear();
    }

private:
    struct Range {
        qsizetype start;  // the section's line
        qsizetype end;    // the line after its last one
    };

    const QHash<QByteArray, QList<Range>>& sections() {
        if (sections_) return *sections_;
        sections_.emplace();
        QList<Range>* current = nullptr;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto name = sectionName(lines[i]);
            if (!name) continue;
            if (current) current->last().end = i;
            current = &(*sections_)[foldedName(*name)];
            current->append({i, lines.size()});
        }
        return *sections_;
    }

    // Every key of the sections of that name, each at its first line in file order.
    QHash<QByteArray, qsizetype> keysOf(const QByteArray& name) {
        QHash<QByteArray, qsizetype> keys;
        for (const Range& range : sections().value(name))
            for (qsizetype i = range.start + 1; i < range.end; ++i) {
                const qsizetype equals = lines[i].indexOf('=');
                if (equals < 0) continue;
                const QByteArray key = foldedName(withoutBlanks(lines[i].left(equals)));
                if (!keys.contains(key)) keys.insert(key, i);
            }
        return keys;
    }

    std::optional<QHash<QByteArray, QList<Range>>> sections_;
    QHash<QByteArray, QHash<QByteArray, qsizetype>> keys_;  // by section name
};

namespace {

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

std::optional<QByteArray> valueIn(ProfileLines& contents, const QString& section,
                                  const QString& key) {
    const qsizetype line = contents.keyLineOf(section, key);
    if (line < 0) return std::nullopt;
    return unquoted(withoutBlanks(keyLine(contents.lines[line])->value));
}

// Replaces the key's line, else adds it at the end of the first section of its name, adding the
// section at the end of the file when it is missing. Whether anything changed.
bool setValueIn(ProfileLines& contents, const QString& section, const QString& key,
                const QByteArray& value) {
    QList<QByteArray>& lines = contents.lines;
    if (const qsizetype at = contents.keyLineOf(section, key); at >= 0) {
        const QByteArray line = keyLine(lines[at])->key + '=' + lineSafe(value);
        if (lines[at] == line) return false;
        lines[at] = line;
        return true;
    }
    const QByteArray line = key.toUtf8() + '=' + lineSafe(value);
    if (const qsizetype at = contents.newKeyLineOf(section); at >= 0) {
        lines.insert(at, line);
    } else {
        lines.append('[' + section.toUtf8() + ']');
        lines.append(line);
    }
    contents.linesMoved();
    return true;
}

QByteArray joinedLines(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

std::optional<QByteArray> profileValue(const QByteArray& fileBytes, const QString& section,
                                       const QString& key) {
    ProfileLines contents(splitFileLines(fileBytes));
    return valueIn(contents, section, key);
}

QByteArray withProfileValue(const QByteArray& fileBytes, const QString& section, const QString& key,
                            const QByteArray& value) {
    ProfileLines contents(splitFileLines(fileBytes));
    setValueIn(contents, section, key, value);
    return joinedLines(contents.lines);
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
ProfileFile::~ProfileFile() = default;
ProfileFile::ProfileFile(ProfileFile&&) noexcept = default;
ProfileFile& ProfileFile::operator=(ProfileFile&&) noexcept = default;

ProfileFile ProfileFile::snapshot() const {
    ProfileFile copy(path_);
    copy.isSnapshot_ = true;
    const std::shared_ptr<ProfileLines> now = contents();
    if (now) copy.snapshot_ = std::make_shared<ProfileLines>(*now);
    return copy;
}

std::shared_ptr<ProfileLines> ProfileFile::loadContents() const {
    QFile file(path_);
    if (!file.exists()) return std::make_shared<ProfileLines>(QList<QByteArray>{});
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return std::make_shared<ProfileLines>(splitFileLines(file.readAll()));
}

std::shared_ptr<ProfileLines> ProfileFile::contents() const {
    if (held_) return held_;
    if (isSnapshot_) return snapshot_;
    return loadContents();
}

std::optional<QByteArray> ProfileFile::readValue(const QString& section, const QString& key) const {
    const std::shared_ptr<ProfileLines> lines = contents();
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
    update([&](ProfileFile& file) {
        file.heldChanged_ = setValueIn(*file.held_, section, key, value) || file.heldChanged_;
    });
}

std::unique_ptr<FileLock> ProfileFile::lock() const {
    auto taken = std::make_unique<FileLock>(path_);
    if (taken->failure().isEmpty()) return taken;
    // A folder where the lock cannot be made refuses the file as well: the usual text then.
    if (!taken->busy()) throw writeError();
    throw ProfileWriteError(writeError().text() + '\n' + taken->failure());
}

void ProfileFile::holdWrites() {
    std::unique_ptr<FileLock> taken = lock();
    // A file that is there but unreadable would be replaced by the keys written: refuse instead.
    std::shared_ptr<ProfileLines> lines = loadContents();
    if (!lines) throw writeError();
    held_ = std::move(lines);
    heldLock_ = std::move(taken);
    heldChanged_ = false;
}

void ProfileFile::dropHeldWrites() {
    held_.reset();
    heldLock_.reset();
    heldChanged_ = false;
}

void ProfileFile::saveHeldWrites() {
    if (!held_) return;
    const std::shared_ptr<ProfileLines> lines = held_;
    const bool changed = heldChanged_;
    // The lock goes whatever the save does; a failed save leaves the file as it was.
    struct Release {
        ProfileFile& file;
        ~Release() { file.dropHeldWrites(); }
    } release{*this};
    if (changed) saveContents(*lines);
    if (isSnapshot_) snapshot_ = lines;
}

void ProfileFile::update(const std::function<void(ProfileFile&)>& change) {
    if (held_) {
        change(*this);
        return;
    }
    holdWrites();
    try {
        change(*this);
    } catch (...) {
        dropHeldWrites();
        throw;
    }
    saveHeldWrites();
}

void ProfileFile::saveContents(const ProfileLines& contents) const {
    if (!writeFileSafely(path_, joinedLines(contents.lines),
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

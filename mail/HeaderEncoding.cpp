#include "mail/HeaderEncoding.h"

#include <QStringEncoder>
#include <cstring>

namespace {

// RFC 2047 2: an encoded word is at most 75 characters, "=?", label, "?x?" and "?=" included.
constexpr qsizetype kMaxEncodedWord = 75;

struct Charset {
    QByteArray label;
    char letter;  // 'Q' or 'B'
};

QByteArray labelOf(HeaderLanguage language) {
    switch (language) {
        case HeaderLanguage::ChineseSimplified:
            return "GB2312";
        case HeaderLanguage::ChineseTraditional:
            return "Big5";
        case HeaderLanguage::Japanese:
            return "ISO-2022-JP";
        case HeaderLanguage::Korean:
            return "EUC-KR";
        case HeaderLanguage::Other:
            return "ISO-8859-1";
    }
    return "ISO-8859-1";
}

// RFC 1468: ISO-2022-JP text ends in ASCII; the platform's encoder leaves the last switch out.
void returnToAscii(QByteArray& bytes) {
    const qsizetype lastSwitch = bytes.lastIndexOf('\x1b');
    if (lastSwitch >= 0 && bytes.mid(lastSwitch, 2) != "\x1b(") bytes += "\x1b(B";
}

// The bytes of text in a charset; false when the charset cannot carry all of it.
bool convert(const QString& text, const QByteArray& label, QByteArray& bytes) {
    // Qt's Latin-1 encoder puts "?" for what it cannot carry without reporting it.
    if (label == "ISO-8859-1") {
        for (const QChar c : text)
            if (c.unicode() > 255) return false;
        bytes = text.toLatin1();
        return true;
    }
    QStringEncoder encoder(label.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return false;
    bytes = encoder.encode(text);
    if (label == "ISO-2022-JP") returnToAscii(bytes);
    return !encoder.hasError();
}

// The locale's label when it carries the whole text without loss, else UTF-8, which carries any.
Charset charsetFor(const QString& text, HeaderLanguage language) {
    const char letter = language == HeaderLanguage::Other ? 'Q' : 'B';
    QByteArray bytes;
    const QByteArray label = labelOf(language);
    if (convert(text, label, bytes)) return {label, letter};
    return {"UTF-8", letter};
}

bool isWhite(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

bool isSpecial(QChar c, const char* extraSpecials) {
    return c.unicode() < 128 && c.unicode() != 0 && std::strchr(extraSpecials, c.toLatin1());
}

bool needsEncoding(QStringView word, const char* extraSpecials) {
    for (const QChar c : word)
        if (c.unicode() < 32 || c.unicode() >= 127 || isSpecial(c, extraSpecials)) return true;
    return false;
}

// Writes encoded words, closing one and opening the next before a unit would pass the limit.
class EncodedWordWriter {
public:
    EncodedWordWriter(QByteArray& out, const Charset& charset) : out_(out), charset_(charset) {
        open();
    }
    void add(const QByteArray& unit) {
        if (!current_.isEmpty() &&
            opening().size() + current_.size() + unit.size() + 2 > kMaxEncodedWord) {
            out_ += current_ + "?=\r\n\t";
            current_.clear();
            open();
        }
        current_ += unit;
    }
    void finish() { out_ += current_ + "?="; }
    // Room for encoded text in one word.
    qsizetype room() const { return kMaxEncodedWord - opening().size() - 2; }

private:
    QByteArray opening() const { return "=?" + charset_.label + '?' + charset_.letter + '?'; }
    void open() { out_ += opening(); }

    QByteArray& out_;
    const Charset& charset_;
    QByteArray current_;
};

QByteArray hexEscapes(const QByteArray& bytes) {
    QByteArray out;
    for (const char b : bytes)
        out += '=' + QByteArray::number(uchar(b), 16).toUpper().rightJustified(2, '0');
    return out;
}

// Q: one unit per character, so a character's bytes never straddle two words.
void writeQ(QStringView run, const Charset& charset, const char* extraSpecials, QByteArray& out) {
    EncodedWordWriter writer(out, charset);
    for (qsizetype i = 0; i < run.size();) {
        const qsizetype length = run[i].isHighSurrogate() && i + 1 < run.size() ? 2 : 1;
        const QStringView character = run.mid(i, length);
        const QChar c = character[0];
        i += length;
        if (c == QLatin1Char(' ')) {
            writer.add("_");
        } else if (needsEncoding(character, extraSpecials) || c == QLatin1Char('=') ||
                   c == QLatin1Char('?') || c == QLatin1Char('_')) {
            QByteArray bytes;
            convert(character.toString(), charset.label, bytes);
            writer.add(hexEscapes(bytes));
        } else {
            writer.add(QByteArray(1, c.toLatin1()));
        }
    }
    writer.finish();
}

// B: each word holds whole characters, converted on their own so stateful charsets
// (ISO-2022-JP) return to ASCII within every word.
void writeB(QStringView run, const Charset& charset, QByteArray& out) {
    EncodedWordWriter writer(out, charset);
    qsizetype start = 0;
    while (start < run.size()) {
        QByteArray chunk;
        qsizetype end = start;
        while (end < run.size()) {
            const qsizetype next =
                end + (run[end].isHighSurrogate() && end + 1 < run.size() ? 2 : 1);
            QByteArray bytes;
            convert(run.mid(start, next - start).toString(), charset.label, bytes);
            if (!chunk.isEmpty() && bytes.toBase64().size() > writer.room()) break;
            chunk = bytes;
            end = next;
        }
        writer.add(chunk.toBase64());
        start = end;
    }
    writer.finish();
}

}  // namespace

QByteArray encodeHeaderText(const QString& text, HeaderLanguage language,
                            const char* extraSpecials) {
    const Charset charset = charsetFor(text, language);
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype whiteStart = i;
        while (i < text.size() && isWhite(text[i])) ++i;
        const QStringView white = QStringView(text).mid(whiteStart, i - whiteStart);
        qsizetype wordEnd = i;
        while (wordEnd < text.size() && !isWhite(text[wordEnd])) ++wordEnd;
        const QStringView word = QStringView(text).mid(i, wordEnd - i);
        out += white.toLatin1();
        if (!needsEncoding(word, extraSpecials)) {
            out += word.toLatin1();
            i = wordEnd;
            continue;
        }
        // The run goes on over white space while the next word needs encoding too.
        qsizetype runEnd = wordEnd;
        for (;;) {
            qsizetype next = runEnd;
            while (next < text.size() && isWhite(text[next])) ++next;
            qsizetype nextEnd = next;
            while (nextEnd < text.size() && !isWhite(text[nextEnd])) ++nextEnd;
            if (next == nextEnd ||
                !needsEncoding(QStringView(text).mid(next, nextEnd - next), extraSpecials))
                break;
            runEnd = nextEnd;
        }
        const QStringView run = QStringView(text).mid(i, runEnd - i);
        if (charset.letter == 'Q')
            writeQ(run, charset, extraSpecials, out);
        else
            writeB(run, charset, out);
        i = runEnd;
    }
    return out;
}

QByteArray formatAddress(const AddressItem& item, HeaderLanguage language) {
    const QByteArray address = item.address.toUtf8();
    if (item.name.isEmpty()) return address;
    bool printable = true;
    for (const QChar c : item.name)
        printable = printable && c.unicode() >= 32 && c.unicode() <= 126;
    if (!printable)
        return encodeHeaderText(item.name, language, kAddressSpecials) + " <" + address + '>';
    QByteArray quoted = "\"";
    for (const QChar c : item.name) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) quoted += '\\';
        quoted += c.toLatin1();
    }
    return quoted + "\" <" + address + '>';
}

namespace {

// RFC 5322 2.1.1: lines should stay within 78 characters; one of 79 is left alone.
constexpr int kFoldAt = 78;
constexpr int kLongestUnfolded = 79;

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

QByteArray withoutTrailingBlanks(QByteArray text) {
    while (!text.isEmpty() && isBlankOrTab(text.back())) text.chop(1);
    return text;
}

bool isWhiteOnly(const QByteArray& text) {
    for (const char c : text)
        if (!isBlankOrTab(c)) return false;
    return true;
}

// Folds one physical line; the quote state runs on across the lines of one header.
struct Folder {
    QList<QByteArray>& out;
    // A quote opens a quoted stretch and the next one closes it, backslash or not. A break that
    // lands inside a quoted string is still valid there: unfolding gives back the same text.
    bool inQuotes = false;

    void fold(const QByteArray& physical) {
        qsizetype start = 0;
        bool continued = false;  // the current line starts with our added blank
        qsizetype breakAt = -1;
        int count = 0;
        for (qsizetype i = 0; i < physical.size(); ++i) {
            track(physical[i], i > start, i, breakAt);
            ++count;
            // Only a line not yet cut may run to 79 characters; a continuation is cut at 78.
            if (count < kFoldAt || breakAt <= start) continue;
            if (!continued && physical.size() <= kLongestUnfolded) continue;
            const QByteArray finished =
                withoutTrailingBlanks(physical.mid(start, breakAt + 1 - start));
            if (!finished.isEmpty()) out.append(continued ? ' ' + finished : finished);
            continued = true;
            count = int(i - breakAt);
            start = breakAt + 1;
            breakAt = -1;
        }
        const QByteArray rest = physical.mid(start);
        if (!continued)
            out.append(rest);
        else if (!isWhiteOnly(rest))
            out.append(' ' + rest);
    }

    void track(char c, bool afterStart, qsizetype i, qsizetype& breakAt) {
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && afterStart && isBlankOrTab(c)) {
            breakAt = i;
        }
    }
};

}  // namespace

QList<QByteArray> foldHeaderLine(const QByteArray& line) {
    QList<QByteArray> out;
    Folder folder{out};
    qsizetype start = 0;
    for (;;) {
        const qsizetype fold = line.indexOf("\r\n", start);
        folder.fold(line.mid(start, fold < 0 ? -1 : fold - start));
        if (fold < 0) break;
        start = fold + 2;
    }
    return out;
}

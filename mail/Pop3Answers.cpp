/*
 * Turns lines of POP3 answers into values, with no connection involved. A bad STAT count throws,
 * while a bad UIDL line is merely counted and left out of the usable ones. TopAnswerReader keeps
 * its stage between calls and is fed line by line until it reports something other than NeedMore.
 */
#include "mail/Pop3Answers.h"

#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/ServerReply.h"

int messageCountFromStat(const QByteArray& lastLine) {
    // For "+OK 3 1024" this leaves "3 1024", the blank is at 1 and the count is 3. "+OK 3" has no
    // second blank, so it throws.
    const QByteArray rest = lastLine.mid(4);
    const qsizetype blank = rest.indexOf(' ');
    // Without a size after it, nothing is taken as the count.
    const QByteArray number = blank < 0 ? QByteArray() : rest.left(blank);
    bool allDigits = !number.isEmpty();
    // toInt alone would also take a sign, as in "-3"; a number too large for int passes here and
    // fails there.
    for (const char c : number) allDigits = allDigits && c >= '0' && c <= '9';
    bool fits = false;
    const int count = allDigits ? number.toInt(&fits) : 0;
    if (!fits)
        throw MailError(QStringLiteral("'%1' n'est pas une valeur entière correcte")
                            .arg(textFromServer(number)));
    return count;
}

// "Subject: x", "", "." ends in Succeeded. With "Hello" before the ".", the stage turns to
// Draining and the "." gives Failed.
TopAnswerReader::Progress TopAnswerReader::feed(const QByteArray& line) {
    // Draining also counts: a header that never ends must not keep the session reading forever.
    if (++linesSeen_ > kMaxHeaderLines) return Progress::Overflowed;
    switch (stage_) {
        case Stage::Header:
            if (line.isEmpty()) {
                stage_ = Stage::AfterHeader;
                return Progress::NeedMore;
            }
            // A header without its empty line ends at the answer's own end.
            if (line == ".") return Progress::Succeeded;
            // Counted before appending, so the line that crosses the limit is not kept.
            keptBytes_ += line.size();
            if (keptBytes_ > kMaxHeaderBytes) return Progress::Overflowed;
            // POP3 senders double a leading dot to tell it from the final "."; "..x" is kept as
            // ".x".
            lines_.append(line.startsWith("..") ? line.mid(1) : line);
            return Progress::NeedMore;
        case Stage::AfterHeader:
            if (line.isEmpty()) return Progress::NeedMore;
            if (line == ".") return Progress::Succeeded;
            // Read on to the "." so the next command's reply is not taken from this answer.
            stage_ = Stage::Draining;
            return Progress::NeedMore;
        case Stage::Draining:
            return line == "." ? Progress::Failed : Progress::NeedMore;
    }
    return Progress::Failed;
}

bool isUsableUniqueId(QByteArrayView id) {
    if (id.isEmpty() || id.size() > kMaxUniqueIdBytes) return false;
    for (const char c : id)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

std::optional<UniqueIdLine> uniqueIdLineOf(const QByteArray& line) {
    const QByteArray trimmed = trimmedReplyLine(line);
    const qsizetype blank = trimmed.indexOf(' ');
    // Covers both no blank (-1) and nothing before it (0).
    if (blank <= 0) return std::nullopt;
    const QByteArray number = trimmed.left(blank);
    for (const char c : number)
        if (c < '0' || c > '9') return std::nullopt;
    bool fits = false;
    const int message = number.toInt(&fits);
    if (!fits || message < 1) return std::nullopt;
    qsizetype idStart = blank;
    while (idStart < trimmed.size() && trimmed[idStart] == ' ') ++idStart;
    // The id runs to the end of the line, so "1 a b" gives "a b", which the check below rejects
    // for its blank.
    const QByteArray id = trimmed.mid(idStart);
    if (!isUsableUniqueId(id)) return std::nullopt;
    return UniqueIdLine{message, id};
}

void UniqueIdListing::add(const QByteArray& line) {
    // Counted before parsing: "1 a", "x", "3 c" give three lines but two usable entries.
    ++lines;
    if (std::optional<UniqueIdLine> entry = uniqueIdLineOf(line)) usable.append(*entry);
}

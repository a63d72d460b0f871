#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// The parts of POP3 answers read without a connection, so tests and fuzzers reach them directly.

// The message count of a STAT reply's last line ("+OK 3 1024"): the text after its first four
// characters up to the next blank. Throws MailError "'<text>' n'est pas une valeur entière
// correcte" when that is not a whole number or no size follows it.
int messageCountFromStat(const QByteArray& lastLine);

// Follows the lines of a TOP n 0 answer: the header up to its empty line, then the final ".".
class TopAnswerReader {
public:
    enum class Progress {
        NeedMore,    // feed the next line
        Succeeded,   // the answer ended as it should
        Failed,      // the answer ended with something else before its "."
        Overflowed,  // past the header limits; the rest cannot be followed
    };

    explicit TopAnswerReader(QList<QByteArray>& lines) : lines_(lines) {}
    // One line without its line end.
    Progress feed(const QByteArray& line);

private:
    enum class Stage { Header, AfterHeader, Draining };

    QList<QByteArray>& lines_;
    Stage stage_ = Stage::Header;
    qsizetype keptBytes_ = 0;
    int linesSeen_ = 0;
};

// One line of a UIDL listing (RFC 1939 7): a message number and the id the server keeps for it.
struct UniqueIdLine {
    int message = 0;
    QByteArray id;
    bool operator==(const UniqueIdLine&) const = default;
};

// Whether `id` is one RFC 1939 allows: 1 to 70 characters, each from 0x21 to 0x7E. Anything else
// cannot be told apart from a server's mistake, so it identifies nothing.
bool isUsableUniqueId(QByteArrayView id);

// Reads a listing line, "<n> <id>" (blanks around it dropped). None when the number is not a
// whole number from 1, no id follows, or the id is not usable: that message then has no id.
std::optional<UniqueIdLine> uniqueIdLineOf(const QByteArray& line);

// A UIDL listing as read: its usable lines in the order sent, and how many lines it held, usable
// or not. A listing gives each message one line, so the lines bound the messages the mailbox
// can hold, whatever count STAT announced.
struct UniqueIdListing {
    QList<UniqueIdLine> usable;
    qsizetype lines = 0;

    // Takes the listing's next line (without its line end).
    void add(const QByteArray& line);
};

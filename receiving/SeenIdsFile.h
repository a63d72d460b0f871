#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

// The file of the unique ids met per POP3 account ("Uidlvelkin.ini" in the data folder), so a
// retrieval that leaves the mail on the server reads each message once. Text, UTF-8, one line per
// item, LF after each:
//   account <number of ids> <endpoint> <user name>
//   <id>
//   ...
// for each account, its ids following its line. An endpoint is "host:port" (see
// serverEndpoint) and holds no blank; the user name runs to the end of the line; an id is 1 to
// 70 characters from 0x21 to 0x7E, so no id line can be taken for an account line.
//
// A damaged file costs ids, never a velkin: a message whose id is missing is only read again.
// So the reading drops what it cannot trust, a whole account at a time: an account whose line
// is unreadable, whose ids are not exactly as many as its line says, or which holds a line that
// is no id. Then no id can pass to another account, nor a damaged id to its own.

// Whose ids they are: the same user on the same server and port.
struct Pop3Account {
    QString endpoint;
    QString user;
    bool operator==(const Pop3Account&) const = default;
};
size_t qHash(const Pop3Account& account, size_t seed = 0);

using SeenIdsBook = QHash<Pop3Account, QSet<QByteArray>>;

struct SeenIdsRead {
    SeenIdsBook accounts;
    // Empty when every line was read; else where the first damage was found.
    QString damage;
};

SeenIdsRead readSeenIds(const QByteArray& bytes);
// Accounts ordered by endpoint, then user, each with its ids sorted; accounts without ids are
// left out, as are those whose names do not fit on the account line and ids that are not
// usable.
QByteArray writeSeenIds(const SeenIdsBook& book);

struct SeenIdsLoad {
    SeenIdsBook accounts;
    // For the user when the file could not be read whole (null otherwise): what was lost and
    // where the file was copied aside. Told once, as the next save writes the file whole again.
    QString notice;
};

// Reads the file at `path`; a missing one holds nothing. A file that cannot be read, or only in
// part, is copied aside to "<path>.unread-<stamp>" first, and what could be read is used.
SeenIdsLoad loadSeenIds(const QString& path, const QString& stamp);
// Writes the file whole, readable by its owner alone, without waiting for the disk: a retrieval
// polling a large mailbox would spend most of its time there, and losing the file to a power cut
// costs only a retrieval that lists old velkins again. Empty on success, else the failure's
// text.
QString saveSeenIds(const QString& path, const SeenIdsBook& book);

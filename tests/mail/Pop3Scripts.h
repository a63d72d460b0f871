#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "mail/HeaderReading.h"

// Pieces of the scripts a POP3 server plays in the dialogue tests.

// A server that does not know CAPA: no TLS, so the log-in goes on in the clear, and the headers
// are read one command at a time.
inline const QStringList kLogIn = {"S: +OK POP3 ready",       "C: CAPA", "S: -ERR unknown command",
                                   "C: USER bob@velkin.test", "S: +OK",  "C: PASS pw-bob",
                                   "S: +OK logged in"};

// A positive answer followed by the given lines.
inline QStringList answer(const QStringList& lines) {
    QStringList script{"S: +OK"};
    for (const QString& line : lines) script << "S: " + line;
    return script;
}

// "TOP n 0" and its positive answer.
inline QStringList top(int n, const QStringList& lines) {
    return QStringList{QStringLiteral("C: TOP %1 0").arg(n)} + answer(lines);
}

// How the tests note one examined header: "<n> read|failed <subject>".
inline QString examinedHeader(int n, bool read, const QList<QByteArray>& lines) {
    return QStringLiteral("%1 %2 %3")
        .arg(n)
        .arg(read ? QStringLiteral("read") : QStringLiteral("failed"))
        .arg(deriveHeaderFields(lines, 3600).subject);
}

#pragma once

#include <QHostInfo>
#include <QStringList>
#include <functional>

#include "mail/MailError.h"
#include "tests/support/ScriptedServer.h"

// One dialogue row: the script the server plays, the client's part run against it, and the
// error text the client is expected to end with (empty for none).
struct DialogueRow {
    const char* name;
    QStringList script;
    QString expectedError;
};

// The name the client greets with, as the script has to expect it.
inline QString greetingName() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

// Replaces "%HOST%" in the script lines with the greeting name.
inline QStringList withHostName(QStringList script) {
    for (QString& line : script) line.replace(QLatin1String("%HOST%"), greetingName());
    return script;
}

// Runs `client` against a server playing the row's script; returns the first MailError text.
inline QString playDialogue(ScriptedServer& server,
                            const std::function<void(const QString& address)>& client) {
    QString error;
    try {
        client(server.address());
    } catch (const MailError& failure) {
        error = failure.text();
    }
    return error;
}

#pragma once

#include <QByteArray>
#include <QString>

// The texts a mail session fails with, shared by the transport and both dialogues.

// The peer closed the connection while the session waited for a reply.
QString connectionClosedText();
// "Erreur de socket # <number>\r\n<description>", numbers being Linux errno values.
QString socketErrorText(int errorNumber);
// A host name that does not resolve is reported with the resolver's "no such name" number
// (EAI_NONAME, negative, as no errno value means it) and an empty description.
int hostNotFoundError();
// An operation on a session whose connection is already closed.
QString notConnectedText();

// Refuses a text bound for a command line that would end that line early (CR, LF or NUL), so
// nothing typed can add a command of its own. `what` names the field in the error text.
void requireOneLine(const QString& text, const QString& what);

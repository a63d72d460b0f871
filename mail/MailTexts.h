#pragma once

#include <QByteArray>
#include <QString>

// The texts a mail session fails with, shared by the transport and both dialogues.

// The peer closed the connection while the session waited for a reply.
QString connectionClosedText();
// "Erreur de socket # <number>\r\n<description>", numbers being Linux errno values.
QString socketErrorText(int errorNumber);
// The server's name, as typed, could not be looked up.
QString hostNotFoundText(const QString& host);
// An operation on a session whose connection is already closed.
QString notConnectedText();

// TLS: the handshake or the connection after it failed; `reason` is the library's words.
QString tlsFailedText(const QString& endpoint, const QString& reason);
// TLS: the server did not complete the handshake within the time-out.
QString tlsTimedOutText(const QString& endpoint);
// The extra trusted authorities file could not be read.
QString authoritiesFileText(const QString& path, const QString& reason);
// A server's certificate failed the checks (`reasons` joined by commas).
QString certificateRefusedText(const QString& endpoint, const QString& reasons,
                               const QString& fingerprint);
// The question whether to trust a refused certificate for this server from now on.
QString trustQuestionText(const QString& endpoint, const QString& reasons,
                          const QString& fingerprint);
// A refused certificate of a server for which the user trusts another one. The user is not
// asked again: the text tells how to make the program forget the trusted one.
QString certificateChangedText(const QString& endpoint, const QString& reasons,
                               const QString& fingerprint);
// A server reached over TLS before offers none now, or its upgrade failed (`what` says which).
// The text tells how to make the program forget the server when it really changed.
QString tlsRequiredText(const QString& endpoint, const QString& what);
// A server that offers no TLS and is not on loopback would get the user name and password in the
// clear: they were not sent. The text tells how to allow it in velkin.ini.
QString clearLogInRefusedText(const QString& endpoint);
// The question whether to send them in the clear to this server from now on.
QString clearLogInQuestionText(const QString& endpoint);

// Refuses a text bound for a command line that would end that line early (CR, LF or NUL), so
// nothing typed can add a command of its own. `what` names the field in the error text.
void requireOneLine(const QString& text, const QString& what);

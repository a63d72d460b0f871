#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/TestCertificates.h"

// A scripted mail server on 127.0.0.1 for dialogue tests. It accepts one connection and plays
// its script line by line:
//   "S: text"   send text + CR LF to the client
//   "P: text"   send text alone, the start of a line the next "S:" ends (with a WAIT between,
//               the client gets the line in two pieces)
//   "C: text"   expect the client's next line to be exactly text (without CR LF)
//   "C: *"      accept any next line
//   "WAIT ms"   stay silent for ms milliseconds
//   "CLOSE"     close the connection
//   "RESET"     end the connection with a reset (RST) rather than a close
//   "TLS"       the server's side of a TLS handshake with `identity`; what follows is encrypted
//   "RENEGOTIATE"  after "TLS": ask the client for a new handshake and present the tests'
//               self-signed certificate in it (TLS 1.2, which a script with this step keeps
//               to); the step ends when that handshake is done or the client declined or left
//   "NEXT"      close the connection and take the client's next one (a retry)
// A text sent may hold CR LF itself: its lines then leave in one write.
// It records every line the client sent, and the first line that differed from the script.
class ScriptedServer {
public:
    explicit ScriptedServer(const QStringList& script,
                            const TestCertificates::Identity& identity = {});
    ~ScriptedServer();

    quint16 port() const;
    QString address() const;  // "127.0.0.1:<port>"
    // Waits until the script is played out or the client went away.
    bool waitFinished(int timeoutMs = 10'000);
    QStringList received() const;
    // Empty when every "C:" line matched and the whole script was played.
    QString failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

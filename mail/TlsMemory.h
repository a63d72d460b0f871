#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "mail/TlsTrust.h"

// What the program remembers of servers' TLS between sessions, by endpoint ("host:port"). By
// default nothing: no server is held to TLS and a refused certificate is only reported.
struct TlsMemory {
    std::function<TlsTrust(const QString& endpoint)> trustFor = [](const QString&) {
        return TlsTrust{};
    };
    std::function<void(const QString& endpoint)> rememberTls = [](const QString&) {};
    // Stores the user's trust in a certificate; empty: the user is never asked.
    std::function<void(const QString& endpoint, const QString& fingerprint)> trustCertificate;
    // Stores the user's consent to a log-in in the clear; empty: the user is never asked.
    std::function<void(const QString& endpoint)> allowClearLogIn;
};

// The memory kept in the section "TLS" of a settings file, read afresh for every session (so a
// line deleted by hand counts at the next try) and written at once (so no crash or failed close
// can forget a server and let a later session go out in the clear). Writes throw
// ProfileWriteError.
TlsMemory settingsFileTlsMemory(const QString& settingsFile);

// Runs one mail operation under that memory, on the calling (user-interface) thread. `attempt`
// adds to `reached` each endpoint where it found TLS, on every path; they are remembered whether
// it failed afterwards or not. When it stops on a refused certificate and `ask` answers yes to
// the question naming the server, the reasons and the fingerprint, that certificate is trusted
// for that server and the operation runs once more (nothing had been sent to that server). Each
// server is asked about once, and never while another certificate is trusted for it: that
// refusal fails with certificateChangedText. In the same way, when it stops before a log-in in
// the clear (ClearLogInRefused) and `ask` answers yes to clearLogInQuestionText, the consent is
// stored for that server and the operation runs once more.
// Any failure of the operation is thrown. The text returned is a failure to remember a server
// after the operation succeeded, for the caller to show after its own outcome (null when none).
QString runRememberingTls(const TlsMemory& memory,
                          const std::function<bool(const QString& question)>& ask,
                          const std::function<void(QStringList& reached)>& attempt);

#pragma once

#include <QString>

class ProfileFile;

// What the settings file keeps of one server's secure connections.
struct TlsRecord {
    // The server was reached over TLS once: it is never spoken to in the clear again.
    bool reachedOverTls = false;
    // The SHA-256 fingerprint of the one certificate the user chose to trust for this server
    // although the checks refused it; empty for none.
    QString trustedFingerprint;
    // The user allowed a log-in in the clear to this server, which offered no TLS. Dropped once
    // the server is reached over TLS.
    bool clearLogInAllowed = false;

    bool operator==(const TlsRecord&) const = default;
};

// The sections "TLS" of the settings file (every one is read, as a hand-edited file may hold
// two): one key "Host <host:port>" per server, valued "TLS"
// when it was reached over TLS, with the fingerprint of the certificate the user trusts for it
// (which was reached over TLS too), or "CLEAR" when the user allowed the password to go to it in
// the clear. "Host " comes first because a key opening with "[", as an
// IPv6 address does, would read as a section. Deleting a server's line makes it forgotten.
// Older versions of the program keep the section as an unknown one.
TlsRecord readTlsRecord(const ProfileFile& file, const QString& endpoint);
// Both write at once, changing only the server's line of the file as it stands on disk, and
// throw ProfileWriteError as the file's other writes do.
// A trusted fingerprint stays: it already says the server was reached over TLS.
void rememberTls(ProfileFile& file, const QString& endpoint);
void trustCertificate(ProfileFile& file, const QString& endpoint, const QString& fingerprint);
// Leaves a server reached over TLS as it is: such a server never gets a password in the clear.
void allowClearLogIn(ProfileFile& file, const QString& endpoint);

#pragma once

#include <QString>

// Certificates made for the tests by the openssl command, once per test program, in a
// temporary folder: a private authority and server certificates in the usual faulty shapes.
// Nothing here is trusted by the system; a session trusts the authority only when its file is
// handed over as the session's extra authorities file.
class TestCertificates {
public:
    struct Identity {
        QString certificateFile;  // PEM
        QString keyFile;          // PEM, readable by the servers' own users
    };

    static const TestCertificates& shared();

    bool available() const;  // false when openssl failed; see whyUnavailable()
    QString whyUnavailable() const;

    QString authorityFile() const;
    // Signed by the authority for the IPs 127.0.0.1 and ::1 and the name localhost, valid now.
    Identity server() const;
    // Signed by the authority for other.velkin.test only.
    Identity otherHost() const;
    // Signed by the authority for the names of server(), valid only in January 2020.
    Identity expired() const;
    // Two certificates for the names of server(), each signed by itself with its own key.
    Identity selfSigned() const;
    Identity otherSelfSigned() const;

    // "AB:CD:..." as the openssl command computes it, for checking the program's own.
    static QString sha256Fingerprint(const Identity& identity);

    ~TestCertificates();

private:
    TestCertificates();
    struct Impl;
    Impl* d;
};

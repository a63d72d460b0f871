#pragma once

#include <QByteArray>

// RFC 7636: the secret the client keeps until the code exchange, and its S256 challenge that
// goes out with the authorization request.
struct Pkce {
    QByteArray verifier;   // 43 characters of base64url from 32 random bytes
    QByteArray challenge;  // base64url(SHA-256(verifier)), no padding
};

// A fresh verifier and its challenge, from OpenSSL's random generator.
Pkce makePkce();
// The S256 challenge of a verifier.
QByteArray pkceChallenge(const QByteArray& verifier);
// A fresh `state` value for an authorization request: 128 random bits, base64url.
QByteArray randomState();

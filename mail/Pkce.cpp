/*
 * Makes the random values of an authorization request and the challenge derived from its verifier,
 * as unpadded base64url text that fits in a URL without escaping.
 */
#include "mail/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "mail/MailError.h"

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    // Without this check a failure could pass the zero-filled buffer on as a secret.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw MailError(QStringLiteral("The random generator failed."));
    return bytes;
}

}  // namespace

QByteArray pkceChallenge(const QByteArray& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // Hashes the verifier's text, not the 32 bytes behind it, since the text is what the server
    // receives and hashes.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.constData()), size_t(verifier.size()),
           digest);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64(kBase64Url);
}

Pkce makePkce() {
    const QByteArray verifier = randomBytes(32).toBase64(kBase64Url);
    return {verifier, pkceChallenge(verifier)};
}

QByteArray randomState() {
    return randomBytes(16).toBase64(kBase64Url);
}

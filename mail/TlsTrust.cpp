/*
 * Builds the error for a refused certificate and compares fingerprints by their letters and digits
 * alone.
 */
#include "mail/TlsTrust.h"

#include "mail/MailTexts.h"

CertificateError::CertificateError(const QString& endpoint, const QString& reasons,
                                   const QString& fingerprint)
    : MailError(certificateRefusedText(endpoint, reasons, fingerprint)),
      endpoint_(endpoint),
      reasons_(reasons),
      fingerprint_(fingerprint) {}

namespace {

QString hexDigitsOf(const QString& fingerprint) {
    QString digits;
    for (const QChar c : fingerprint)
        if (c.isLetterOrNumber()) digits += c.toUpper();
    return digits;
}

}  // namespace

bool sameFingerprint(const QString& a, const QString& b) {
    // "ab:cd" matches "ABCD". Without the first test two empty fingerprints would be equal and
    // "none" would match "none".
    return !hexDigitsOf(a).isEmpty() && hexDigitsOf(a) == hexDigitsOf(b);
}

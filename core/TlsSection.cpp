/*
 * Keeps one line of the settings file per server endpoint and turns it into a TlsRecord: a mark
 * for TLS, a mark for clear log-ins, or else a fingerprint. The two conditional writes test and
 * change the line within one update of the file.
 */
#include "core/TlsSection.h"

#include "core/ProfileFile.h"

namespace {

const QString kSection = QStringLiteral("TLS");
const QString kReachedValue = QStringLiteral("TLS");
const QString kClearValue = QStringLiteral("CLEAR");

QString keyOf(const QString& endpoint) {
    return QStringLiteral("Host ") + endpoint;
}

}  // namespace

TlsRecord readTlsRecord(const ProfileFile& file, const QString& endpoint) {
    const QString value = file.readString(kSection, keyOf(endpoint), QString());
    if (value.isEmpty()) return {};
    // Any value that is neither mark counts as a fingerprint: "tls" gives {true, "", false},
    // "ab12" gives {true, "ab12", false}.
    if (value.compare(kReachedValue, Qt::CaseInsensitive) == 0) return {true, QString(), false};
    if (value.compare(kClearValue, Qt::CaseInsensitive) == 0) return {false, QString(), true};
    return {true, value, false};
}

void rememberTls(ProfileFile& file, const QString& endpoint) {
    // Checked on the file as it stands under the lock: a fingerprint another process stored
    // meanwhile stays.
    file.update([&](ProfileFile& current) {
        if (!readTlsRecord(current, endpoint).reachedOverTls)
            current.writeString(kSection, keyOf(endpoint), kReachedValue);
    });
}

void trustCertificate(ProfileFile& file, const QString& endpoint, const QString& fingerprint) {
    // Replaces a mark or an earlier fingerprint without looking at it.
    file.writeString(kSection, keyOf(endpoint), fingerprint);
}

void allowClearLogIn(ProfileFile& file, const QString& endpoint) {
    file.update([&](ProfileFile& current) {
        if (!readTlsRecord(current, endpoint).reachedOverTls)
            current.writeString(kSection, keyOf(endpoint), kClearValue);
    });
}

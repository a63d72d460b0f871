/*
 * Binds the memory of servers' TLS to a settings file and runs mail operations under it, putting a
 * question to the user when one stops on a refused certificate or a log-in in the clear. Each pass
 * of the loop makes the attempt, stores the endpoints it reached, then returns on success or sorts
 * the failure by type. A yes is stored before the next pass, so an attempt that calls trustFor
 * again finds it.
 */
#include "mail/TlsMemory.h"

#include <exception>

#include "core/ProfileFile.h"
#include "core/TlsSection.h"
#include "mail/ClearLogIn.h"
#include "mail/MailTexts.h"

TlsMemory settingsFileTlsMemory(const QString& settingsFile) {
    TlsMemory memory;
    // The path is captured by value, so the memory may outlive the argument; the record is looked
    // up at each call.
    memory.trustFor = [settingsFile](const QString& endpoint) {
        const TlsRecord record = readTlsRecord(ProfileFile(settingsFile), endpoint);
        TlsTrust trust;
        trust.requireTls = record.reachedOverTls;
        trust.trustedFingerprint = record.trustedFingerprint;
        trust.clearLogInAllowed = record.clearLogInAllowed;
        return trust;
    };
    memory.rememberTls = [settingsFile](const QString& endpoint) {
        ProfileFile file(settingsFile);
        rememberTls(file, endpoint);
    };
    memory.trustCertificate = [settingsFile](const QString& endpoint, const QString& fingerprint) {
        ProfileFile file(settingsFile);
        trustCertificate(file, endpoint, fingerprint);
    };
    memory.allowClearLogIn = [settingsFile](const QString& endpoint) {
        ProfileFile file(settingsFile);
        allowClearLogIn(file, endpoint);
    };
    return memory;
}

namespace {

// The first failure to remember a server; the others would repeat it.
QString rememberAll(const TlsMemory& memory, const QStringList& endpoints) {
    QString failure;
    for (const QString& endpoint : endpoints) {
        try {
            memory.rememberTls(endpoint);
        } catch (const ProfileWriteError& error) {
            // The loop goes on after a failed write, so the remaining endpoints are still tried.
            if (failure.isEmpty()) failure = error.text();
        }
    }
    return failure;
}

}  // namespace

QString runRememberingTls(const TlsMemory& memory,
                          const std::function<bool(const QString& question)>& ask,
                          const std::function<void(QStringList& reached)>& attempt) {
    QStringList asked;  // about a certificate
    QStringList askedClear;
    for (;;) {
        QStringList reached;
        std::exception_ptr failure;
        try {
            attempt(reached);
        } catch (...) {
            failure = std::current_exception();
        }
        // The exception waits in `failure` until this is done, so success and failure share the
        // one step.
        const QString notRemembered = rememberAll(memory, reached);
        if (!failure) return notRemembered;
        try {
            std::rethrow_exception(failure);
        } catch (const CertificateError& refused) {
            // This bounds the loop: a further pass needs an endpoint new to one of the two lists.
            if (!memory.trustCertificate || asked.contains(refused.endpoint())) throw;
            // A server whose trusted certificate was replaced by a refused one may be someone
            // else: the user is not invited to click it away.
            if (!memory.trustFor(refused.endpoint()).trustedFingerprint.isEmpty())
                throw MailError(certificateChangedText(refused.endpoint(), refused.reasons(),
                                                       refused.fingerprint()));
            // Kept apart from askedClear, so one server can raise both questions, its certificate
            // on one pass and the log-in on the next.
            asked << refused.endpoint();
            if (!ask(trustQuestionText(refused.endpoint(), refused.reasons(),
                                       refused.fingerprint())))
                throw;
            // A ProfileWriteError from here leaves the function, as the handlers beside this one
            // do not catch it; the operation is then not repeated.
            memory.trustCertificate(refused.endpoint(), refused.fingerprint());
        } catch (const ClearLogInRefused& refused) {
            if (!memory.allowClearLogIn || askedClear.contains(refused.endpoint())) throw;
            askedClear << refused.endpoint();
            if (!ask(clearLogInQuestionText(refused.endpoint()))) throw;
            memory.allowClearLogIn(refused.endpoint());
        }
    }
}

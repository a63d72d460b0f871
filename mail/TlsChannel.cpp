#include "mail/TlsChannel.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/ServerAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct ConnectionFree {
    void operator()(SSL* connection) const { SSL_free(connection); }
};

// The library's own words for its latest failure; empty when it recorded none.
QString libraryReason() {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return {};
    const char* reason = ERR_reason_error_string(code);
    if (reason) return QString::fromUtf8(reason);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// What a refused check means to the user; the library's words for the rarer ones.
QString reasonText(int verifyError) {
    switch (verifyError) {
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return QStringLiteral("issued for another host");
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return QStringLiteral("expired");
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return QStringLiteral("not yet valid");
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return QStringLiteral("certificate not trusted");
        case X509_V_ERR_CERT_REVOKED:
            return QStringLiteral("revoked");
        default:
            return QString::fromUtf8(X509_verify_cert_error_string(verifyError));
    }
}

// A socket error as the reason of a TLS failure, on one line.
QString socketReason(int errorNumber) {
    return socketErrorText(errorNumber).replace(QLatin1String("\r\n"), QLatin1String(" "));
}

// What the library's callbacks learn of one connection.
struct Observations {
    QStringList refusals;  // the reasons the certificate checks gave
    bool handshakeDone = false;
    bool renegotiationAsked = false;
};

Observations& observationsOf(const SSL* connection) {
    return *static_cast<Observations*>(SSL_get_app_data(connection));
}

// Every check runs to its end so the user learns all reasons at once; the handshake itself
// never stops on them; the decision comes after it, with the fingerprint at hand.
int recordRefusal(int passed, X509_STORE_CTX* store) {
    if (!passed) {
        auto* connection = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        QStringList& reasons = observationsOf(connection).refusals;
        const QString reason = reasonText(X509_STORE_CTX_get_error(store));
        if (!reasons.contains(reason)) reasons.append(reason);
    }
    return 1;
}

// A server's request for a new handshake (TLS 1.2 and older). The library declines it; the
// session then ends, as a server that asks has no business with mail and may mean to swap its
// certificate for one never checked.
void recordRenegotiation(int written, int, int contentType, const void* bytes, size_t length,
                         SSL* connection, void*) {
    Observations& seen = observationsOf(connection);
    if (!written && seen.handshakeDone && contentType == SSL3_RT_HANDSHAKE && length > 0 &&
        *static_cast<const unsigned char*>(bytes) == SSL3_MT_HELLO_REQUEST)
        seen.renegotiationAsked = true;
}

QString fingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

// A name in the one-line form of RFC 2253, as tools show it.
QString nameText(const X509_NAME* name) {
    BIO* text = BIO_new(BIO_s_mem());
    if (!text) return {};
    X509_NAME_print_ex(text, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(text, &bytes);
    const QString result = QString::fromUtf8(bytes, int(length));
    BIO_free(text);
    return result;
}

QDateTime utcTimeOf(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

// The library's own socket writes use write(), whose SIGPIPE, once the peer has gone, would end
// the whole program. This socket BIO is the library's in all but its writes, which go through
// send() with MSG_NOSIGNAL, as the clear connection's do.
int sendWithoutSigpipe(BIO* bio, const char* data, int length) {
    errno = 0;
    const ssize_t sent = ::send(int(BIO_get_fd(bio, nullptr)), data, size_t(length), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (sent <= 0 && BIO_sock_should_retry(int(sent))) BIO_set_retry_write(bio);
    return int(sent);
}

BIO_METHOD* socketWithoutSigpipe() {
    static BIO_METHOD* const method = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* own =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                         "socket without SIGPIPE");
        BIO_meth_set_write(own, sendWithoutSigpipe);
        BIO_meth_set_read(own, BIO_meth_get_read(socket));
        BIO_meth_set_puts(own, BIO_meth_get_puts(socket));
        BIO_meth_set_ctrl(own, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(own, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(own, BIO_meth_get_destroy(socket));
        return own;
    }();
    return method;
}

bool isBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

void setBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

std::shared_ptr<SSL_CTX> newContext(const QString& authoritiesFile, const QString& endpoint) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), ContextFree());
    if (!context || !SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) ||
        !SSL_CTX_set_default_verify_paths(context.get()))
        throw MailError(tlsFailedText(endpoint, libraryReason()));
    // Servers often close without the TLS farewell; that reads as an ordinary close. Mail has no
    // use for a renegotiation: the library declines it.
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // Whole receives instead of a header then a body per record: half the system calls.
    SSL_CTX_set_read_ahead(context.get(), 1);
    if (!authoritiesFile.isEmpty() &&
        !SSL_CTX_load_verify_locations(context.get(), authoritiesFile.toLocal8Bit().constData(),
                                       nullptr))
        throw MailError(authoritiesFileText(authoritiesFile, libraryReason()));
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, recordRefusal);
    return context;
}

// Reading the system's authorities takes tens of milliseconds, more than a whole session's
// TLS work: every session with the same authorities shares one context, made once. The system's
// are where the library's environment variables say, so those are part of what is the same.
std::shared_ptr<SSL_CTX> sharedContext(const QString& authoritiesFile, const QString& endpoint) {
    static std::mutex guard;
    static std::map<QStringList, std::shared_ptr<SSL_CTX>> contexts;
    const QStringList authorities = {authoritiesFile,
                                     qEnvironmentVariable(X509_get_default_cert_file_env()),
                                     qEnvironmentVariable(X509_get_default_cert_dir_env())};
    const std::lock_guard lock(guard);
    std::shared_ptr<SSL_CTX>& context = contexts[authorities];
    if (!context) context = newContext(authoritiesFile, endpoint);
    return context;
}

}  // namespace

struct TlsChannel::Impl {
    std::shared_ptr<SSL_CTX> context;
    std::unique_ptr<SSL, ConnectionFree> connection;
    QString endpoint;
    Observations seen;

    [[noreturn]] void fail(const QString& reason) const {
        throw MailError(tlsFailedText(
            endpoint,
            reason.isEmpty() ? QStringLiteral("no reason given by the library") : reason));
    }

    void prepare(int fd, const HostPort& peer, const TlsTrust& trust) {
        context = sharedContext(trust.authoritiesFile, endpoint);
        connection.reset(SSL_new(context.get()));
        BIO* socket = BIO_new(socketWithoutSigpipe());
        if (!connection || !socket) {
            BIO_free(socket);
            fail(libraryReason());
        }
        BIO_set_fd(socket, fd, BIO_NOCLOSE);
        SSL_set_bio(connection.get(), socket, socket);
        if (!SSL_set_app_data(connection.get(), &seen)) fail(libraryReason());
        SSL_set_msg_callback(connection.get(), recordRenegotiation);
        checkCertificateFor(peer.host);
    }

    // The certificate must name the host as the connection reached it: an address literal as
    // the address it stands for, whatever its form; a name without the root's trailing dot,
    // which certificates and the server-name extension never carry. Any set-up the library
    // refuses ends the connection here: without it, no host would be checked at all.
    void checkCertificateFor(const QString& host) {
        const QByteArray address = literalAddressBytes(host);
        X509_VERIFY_PARAM* checks = SSL_get0_param(connection.get());
        if (!address.isEmpty()) {
            if (!X509_VERIFY_PARAM_set1_ip(checks,
                                           reinterpret_cast<const unsigned char*>(address.data()),
                                           size_t(address.size())))
                fail(libraryReason());
            return;
        }
        QByteArray name = host.toUtf8();
        if (name.endsWith('.')) name.chop(1);
        if (name.isEmpty() || name.contains('\0'))
            fail(QStringLiteral("no host name to check the certificate against"));
        X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (!SSL_set1_host(connection.get(), name.constData()) ||
            !SSL_set_tlsext_host_name(connection.get(), name.constData()))
            fail(libraryReason());
    }

    // The handshake on a non-blocking socket, so one deadline bounds it all however the peer
    // spreads its bytes; the socket's own mode comes back after it.
    void handshake(int fd, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 1));
        struct RestoreMode {
            int fd;
            bool blocking;
            ~RestoreMode() { setBlocking(fd, blocking); }
        } restore{fd, isBlocking(fd)};
        setBlocking(fd, false);
        for (;;) {
            ERR_clear_error();
            errno = 0;
            const int result = SSL_connect(connection.get());
            if (result == 1) {
                seen.handshakeDone = true;
                return;
            }
            const int error = SSL_get_error(connection.get(), result);
            const int systemError = errno;
            short events = 0;
            if (error == SSL_ERROR_WANT_READ) events = POLLIN;
            if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
            if (events == 0) failHandshake(error, systemError);
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                        .count();
                if (left <= 0)
                    throw MailError(tlsTimedOutText(endpoint), {}, MailFailure::TimedOut);
                pollfd entry{fd, events, 0};
                const int ready = ::poll(&entry, 1, int(left));
                if (ready > 0) break;
                if (ready < 0 && errno != EINTR) fail(socketReason(errno));
            }
        }
    }

    // The server and TLS are named whatever broke the handshake, the socket's error included.
    [[noreturn]] void failHandshake(int error, int systemError) const {
        // A plain end of the stream reads as a close, the farewell being optional.
        if (error == SSL_ERROR_ZERO_RETURN)
            fail(QStringLiteral("the server closed the connection during the handshake"));
        if (error == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0) {
            if (systemError == 0 || systemError == ECONNRESET || systemError == EPIPE)
                fail(QStringLiteral("the server closed the connection during the handshake"));
            fail(socketReason(systemError));
        }
        fail(libraryReason());
    }

    void checkCertificate(const TlsTrust& trust) {
        X509* certificate = SSL_get0_peer_certificate(connection.get());
        if (!certificate) fail(QStringLiteral("the server sent no certificate"));
        if (seen.refusals.isEmpty()) return;
        const QString fingerprint = fingerprintOf(certificate);
        if (!trust.trustedFingerprint.isEmpty() &&
            sameFingerprint(trust.trustedFingerprint, fingerprint))
            return;
        throw CertificateError(endpoint, seen.refusals.join(QLatin1String(", ")), fingerprint);
    }

    // Maps the outcome of a read or write to the recv()/send() convention.
    ssize_t outcome(int result) const {
        if (seen.renegotiationAsked)
            fail(QStringLiteral("the server asked for a renegotiation, which Velkin refuses"));
        if (result > 0) return result;
        const int systemError = errno;
        switch (SSL_get_error(connection.get(), result)) {
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                // Nothing to read or no room to write yet, or a signal came.
                errno = systemError == EINTR ? EINTR : EAGAIN;
                return -1;
            case SSL_ERROR_SYSCALL:
                if (ERR_peek_last_error() != 0) break;
                errno = systemError != 0 ? systemError : ECONNRESET;
                return -1;
            default:
                break;
        }
        fail(libraryReason());
    }
};

TlsChannel::TlsChannel(int fd, const HostPort& peer, const TlsTrust& trust, int timeoutMs)
    : d(std::make_unique<Impl>()) {
    d->endpoint = endpointText(peer);
    d->prepare(fd, peer, trust);
    d->handshake(fd, timeoutMs);
    d->checkCertificate(trust);
}

TlsChannel::~TlsChannel() = default;

ssize_t TlsChannel::read(char* into, size_t size) {
    ERR_clear_error();
    errno = 0;
    return d->outcome(SSL_read(d->connection.get(), into, int(std::min<size_t>(size, INT_MAX))));
}

ssize_t TlsChannel::write(const char* from, size_t size) {
    ERR_clear_error();
    errno = 0;
    return d->outcome(SSL_write(d->connection.get(), from, int(std::min<size_t>(size, INT_MAX))));
}

bool TlsChannel::hasBuffered() const {
    return SSL_has_pending(d->connection.get()) == 1;
}

TlsDetails TlsChannel::details() const {
    TlsDetails details;
    details.version = QString::fromLatin1(SSL_get_version(d->connection.get()));
    if (X509* certificate = SSL_get0_peer_certificate(d->connection.get())) {
        details.subject = nameText(X509_get_subject_name(certificate));
        details.issuer = nameText(X509_get_issuer_name(certificate));
        details.expires = utcTimeOf(X509_get0_notAfter(certificate));
        details.fingerprint = fingerprintOf(certificate);
    }
    return details;
}

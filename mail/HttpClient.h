#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include "mail/LineTransport.h"
#include "mail/TlsTrust.h"

// How the HTTP requests of a sign-in reach their server.
struct HttpOptions {
    int timeoutMs = 30'000;  // to connect, and for each wait on the answer
    TlsTrust trust;          // the certificate checks, as for mail servers
    // The connection; a socket transport with the time-out when none is given (tests watch it).
    std::function<std::unique_ptr<LineTransport>(int timeoutMs)> makeTransport;
    // A larger answer is refused unread.
    qsizetype maxBodyBytes = 1024 * 1024;
    // Plain http to a host beyond loopback, for a request that carries nothing secret and whose
    // answer the caller holds as untrusted (a discovery's last resort).
    bool clearBeyondLoopback = false;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QByteArray accept = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;  // beyond Host, Accept, Content-Length
    QByteArray contentType;                            // with a body
    QByteArray body;
};

struct HttpResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// An "application/x-www-form-urlencoded" body of the fields, in order.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields);

// One HTTP/1.1 request and its answer, blocking, over the mail sessions' socket transport: an
// https URL gets TLS with the same certificate checks as a mail server; http is refused unless
// the host is on this machine's loopback (or the options allow it). One connection per request;
// redirections are not followed. Throws MailError: the transport's failures (their kind says
// unreachable or timed out), a refused URL, an answer that cannot be read or is larger than
// the options allow.
HttpResponse sendHttpRequest(const HttpRequest& request, const HttpOptions& options = {});

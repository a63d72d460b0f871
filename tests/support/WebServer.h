#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <memory>

#include "tests/support/TestCertificates.h"

// A small web server on 127.0.0.1 for the tests, HTTPS with `identity` when one is given. Each
// connection gets one answer, chosen by the request's path (its query left out); a path it does
// not know gets 404. It records each request's first line and Host header.
class WebServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;        // silence before the answer
        bool sayLength = true;  // false: no Content-Length, the body ends with the connection
    };

    explicit WebServer(const QMap<QByteArray, Answer>& answers,
                       const TestCertificates::Identity& identity = {});
    ~WebServer();

    quint16 port() const;
    // "GET /mail/config-v1.1.xml?emailaddress=... HTTP/1.1" and "Host: ..." for each request.
    QList<QByteArray> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

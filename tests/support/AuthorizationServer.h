#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The test suite's own OAuth 2.0 authorization server (tests/support/authorization_server.py)
// on 127.0.0.1 at a free port, for the life of the object. `options` go to the script, e.g.
// "--access-lifetime", "5".
class TestAuthorizationServer {
public:
    explicit TestAuthorizationServer(const QStringList& options = {});
    ~TestAuthorizationServer();

    bool started() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QUrl issuer() const;  // "http://127.0.0.1:<port>"
    // Every request it received so far, in order: "method", "path", "query", "form".
    QList<QJsonObject> requests() const;
    // Those of them made to `path` ("/token", "/authorize"...).
    QList<QJsonObject> requestsTo(const QString& path) const;
    // Ends the server; its port then refuses connections.
    void stop();

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// The stand-in browser: while the object lives, PATH starts with a folder whose "xdg-open"
// fetches the address it is given and follows the redirects. The addresses it opened are in
// opened().
class StandInBrowser {
public:
    StandInBrowser();
    ~StandInBrowser();
    QStringList opened() const;

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

// A field of a request the server logged: `part` is "form" or "query".
QString requestField(const QJsonObject& request, const char* part, const char* name);

// The folder of the test suite's own files (tests/support).
QString testSupportDir();
// Has the stand-in browser follow `address` at once, in the background, as the desktop's
// opener would start a browser on it.
void browseWithStandIn(const QString& address);

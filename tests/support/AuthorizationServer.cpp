#include "tests/support/AuthorizationServer.h"

#include <QFile>
#include <QJsonDocument>

// Needs VELKIN_SOURCE_DIR to be set; without it the path starts at the root folder.
QString testSupportDir() {
    return qEnvironmentVariable("VELKIN_SOURCE_DIR") + QStringLiteral("/tests/support");
}

void browseWithStandIn(const QString& address) {
    QProcess::startDetached(QStringLiteral("python3"),
                            {testSupportDir() + QStringLiteral("/browser/xdg-open"), address});
}

TestAuthorizationServer::TestAuthorizationServer(const QStringList& options) {
    // Script errors go straight to the test's own error output, leaving standard output free for
    // the port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"),
                   QStringList{testSupportDir() + QStringLiteral("/authorization_server.py"),
                               QStringLiteral("--log"), dir_.filePath(QStringLiteral("log"))} +
                       options);
    // The first line is the port it listens on.
    while (process_.state() != QProcess::NotRunning && !process_.canReadLine())
        process_.waitForReadyRead(10'000);
    // A script that ended without writing a line gives 0 here, and started() is then false.
    port_ = quint16(process_.readLine().trimmed().toUInt());
}

TestAuthorizationServer::~TestAuthorizationServer() {
    stop();
}

QUrl TestAuthorizationServer::issuer() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QList<QJsonObject> TestAuthorizationServer::requests() const {
    QFile log(dir_.filePath(QStringLiteral("log")));
    QList<QJsonObject> entries;
    if (!log.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty()) entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

QList<QJsonObject> TestAuthorizationServer::requestsTo(const QString& path) const {
    QList<QJsonObject> found;
    for (const QJsonObject& request : requests())
        if (request.value(QLatin1String("path")).toString() == path) found.append(request);
    return found;
}

void TestAuthorizationServer::stop() {
    // The log file stays after the end, so requests() still answers.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5'000);
}

// A missing part or field gives an empty string.
QString requestField(const QJsonObject& request, const char* part, const char* name) {
    return request.value(QLatin1String(part)).toObject().value(QLatin1String(name)).toString();
}

StandInBrowser::StandInBrowser() : savedPath_(qgetenv("PATH")) {
    QFile::link(testSupportDir() + QStringLiteral("/browser/xdg-open"),
                dir_.filePath(QStringLiteral("xdg-open")));
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + savedPath_);
    qputenv("VELKIN_TEST_BROWSER_LOG", QFile::encodeName(dir_.filePath(QStringLiteral("opened"))));
}

StandInBrowser::~StandInBrowser() {
    // Two of these objects must end in reverse order, or the PATH restored last is the wrong one.
    qputenv("PATH", savedPath_);
    qunsetenv("VELKIN_TEST_BROWSER_LOG");
}

QStringList StandInBrowser::opened() const {
    QFile log(dir_.filePath(QStringLiteral("opened")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

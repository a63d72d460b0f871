#include "app/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

namespace {

// A later start waits this long for the first to listen (it may be starting too) and to answer.
constexpr int kPatienceMs = 5000;
constexpr int kRetryMs = 100;
// Far more than any argument list; a larger announced size is not a start's.
constexpr quint32 kMostBytes = 1 << 20;
constexpr char kTaken = '\x06';

// Named after the folder's canonical path, so that every way of writing it meets the same run.
QString socketPathFor(const QString& dataFolder) {
    QString folder = QFileInfo(dataFolder).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QDir(dataFolder).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    return runtime + QStringLiteral("/velkin-") + QString::fromLatin1(hash);
}

QByteArray framed(const QStringList& arguments) {
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << arguments;
    QByteArray size(4, '\0');
    qToBigEndian(quint32(payload.size()), size.data());
    return size + payload;
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& dataFolder, QObject* parent)
    : QObject(parent),
      socketPath_(socketPathFor(dataFolder)),
      lock_(socketPath_ + QStringLiteral(".lock")) {
    // Never stale by age: only a lock whose process has gone is taken over.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::takeConnection);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::hold() {
    if (!lock_.tryLock(0)) return lock_.error() != QLockFile::LockFailedError;
    // A socket file left by a run that crashed would refuse the listening.
    QLocalServer::removeServer(socketPath_);
    server_.listen(socketPath_);
    return true;
}

QString InstanceChannel::handOver(const QStringList& arguments) {
    const QDeadlineTimer deadline(kPatienceMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.hasExpired())
            return QStringLiteral(
                       "Velkin is already open on this data folder but does not "
                       "answer (%1).")
                .arg(socket.errorString());
        QThread::msleep(kRetryMs);
    }
    socket.write(framed(arguments));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {
    }
    if (!socket.waitForReadyRead(int(deadline.remainingTime())) ||
        !socket.read(1).startsWith(kTaken))
        return QStringLiteral(
            "Velkin is already open on this data folder but did not take "
            "the start's arguments.");
    return QString();
}

void InstanceChannel::takeConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray head = socket->peek(4);
            if (head.size() < 4) return;
            const quint32 size = qFromBigEndian<quint32>(head.constData());
            if (size > kMostBytes) return socket->abort();
            if (socket->bytesAvailable() < qint64(4 + size)) return;
            socket->skip(4);
            QStringList arguments;
            QDataStream stream(socket->read(size));
            stream >> arguments;
            socket->write(QByteArray(1, kTaken));
            socket->disconnectFromServer();
            emit argumentsReceived(arguments);
        });
    }
}

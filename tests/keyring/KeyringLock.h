#pragma once

#include <QProcess>
#include <QString>

// Locks the test's "login" keyring; its unlock prompt then cannot open, since the keyring's runs
// have no display, and is dismissed. Gives the failure's text, empty on success.
inline QString lockLoginKeyring() {
    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    if (!lock.waitForFinished(10000)) return QStringLiteral("dbus-send did not end");
    if (lock.exitCode() != 0) return QString::fromUtf8(lock.readAllStandardError());
    return QString();
}

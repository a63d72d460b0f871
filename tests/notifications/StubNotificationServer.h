#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service on the test's private session bus, on a connection of its own (so the
// program's calls really cross the bus): it records each Notify call and answers with an id,
// or, when silent, never answers.
class StubNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit StubNotificationServer(bool silent = false);
    ~StubNotificationServer() override;
    // Owns the service's name; false when the bus refused it.
    bool start();
    // As the user's click on the notice `id` does.
    void invokeAction(uint id, const QString& action);

    QList<Call> calls;
    QList<uint> givenIds;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

private:
    QDBusConnection bus_;
    bool silent_;
    uint lastId_ = 40;  // ids other than 1 show that the program keeps the one given
};

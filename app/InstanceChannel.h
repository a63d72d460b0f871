#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

// One run of the windows per data folder: the first holds the folder and listens on a local
// socket named after the folder; a later start hands its arguments over and ends, so that no two
// runs ever write each other's files. The socket and its lock file lie in the user's runtime
// folder. A run that crashed leaves both behind: its lock names a process that no longer runs,
// and the next run takes the folder over.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& dataFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // True when this run holds the folder and listens for later starts. Also true when the lock
    // cannot be taken at all (a runtime folder that cannot be written): the windows then open
    // as they did before there was a channel.
    bool hold();
    // Gives the arguments to the run holding the folder and waits for it to take them. Gives
    // the failure's text, empty on success.
    QString handOver(const QStringList& arguments);

    // The socket's full path.
    const QString& socketPath() const { return socketPath_; }

signals:
    // A later start's arguments, its program name first.
    void argumentsReceived(const QStringList& arguments);

private:
    void takeConnection();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A folder whose filesystem can be made full for the length of one call. When the process may
// mount (as root), the folder is a small tmpfs filled to the last page; elsewhere it is an
// ordinary folder and the process's file size limit drops to zero during the call, which fails
// every write of a byte the same way (EFBIG instead of ENOSPC). Either way nothing outside this
// process is affected.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path(const QString& name) const;
    // Writes a file while there is room.
    bool put(const QString& name, const QByteArray& bytes) const;
    // Runs the call with no room left, then gives the room back.
    void whileFull(const std::function<void()>& call);
    bool isTmpfs() const { return mounted_; }

private:
    QTemporaryDir dir_;
    QString folder_;
    bool mounted_ = false;
};

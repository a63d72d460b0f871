#include "core/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace {

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits)
        if (permissions.testFlag(permission)) mode |= bit;
    return mode;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += count;
    }
    return true;
}

// After the rename the new bytes are in place; syncing the folder makes the rename itself
// survive a power cut. It cannot be undone if it fails, and some filesystems refuse it, so its
// outcome changes nothing.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary file and the rename of both writes; `waitForDisk` adds the syncs.
QString writeFileWhole(const QString& path, const QByteArray& bytes,
                       QFileDevice::Permissions permissions, bool waitForDisk) {
    // A link stays a link: its target gets the new bytes.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    const auto failure = [&path](int error) {
        return QStringLiteral("Impossible d'écrire dans %1\n%2")
            .arg(QDir::toNativeSeparators(path), qt_error_string(error));
    };

    QByteArray temporary =
        QFile::encodeName(folder + QLatin1String("/.") + QFileInfo(target).fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure(errno);
    // Every byte must be written (and, waiting for the disk, have reached it) before the
    // original is replaced: a full disk or an I/O error shows here, not as an empty or cut file
    // after the rename.
    bool written = ::fchmod(fd, modeOf(permissions)) == 0 && writeAll(fd, bytes) &&
                   (!waitForDisk || ::fsync(fd) == 0);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return failure(error);
    }
    if (waitForDisk) syncFolder(QFile::encodeName(folder));
    return {};
}

}  // namespace

QString writeFileSafely(const QString& path, const QByteArray& bytes,
                        QFileDevice::Permissions permissions) {
    return writeFileWhole(path, bytes, permissions, true);
}

QString writeFileWithoutSync(const QString& path, const QByteArray& bytes,
                             QFileDevice::Permissions permissions) {
    return writeFileWhole(path, bytes, permissions, false);
}

#include "tests/support/FullDisk.h"

#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

namespace {

// Runs its action when it goes out of scope, also when the call throws.
struct AtExit {
    std::function<void()> action;
    ~AtExit() { action(); }
};

}  // namespace

FullDisk::FullDisk() {
    folder_ = dir_.filePath(QStringLiteral("disk"));
    QDir().mkpath(folder_);
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs",
                       MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
}

FullDisk::~FullDisk() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

QString FullDisk::path(const QString& name) const {
    return folder_ + QLatin1Char('/') + name;
}

bool FullDisk::put(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

void FullDisk::whileFull(const std::function<void()>& call) {
    if (mounted_) {
        // Fill every free page; the filler goes once the call is over.
        const QString fillerPath = path(QStringLiteral("filler"));
        {
            QFile filler(fillerPath);
            filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        const AtExit removeFiller{[&] { QFile::remove(fillerPath); }};
        call();
        return;
    }
    // Going past the limit raises SIGXFSZ, which would end the process; ignored, the write
    // fails instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit none = previous;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
    const AtExit restore{[&] {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }};
    call();
}

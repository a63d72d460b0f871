#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/Platform.h"
#include "app/SafeFile.h"
#include "reception/ReceivedListFile.h"
#include "reception/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/Unit6en.h"

namespace {

const QString kFilter = QStringLiteral("Korbos|*.kbo");

QString fileFailure(const QString& path, const QString& reason) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// The whole file, or the reason it could not be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString& failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = fileFailure(path, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        failure = fileFailure(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

// A free name beside `path` for keeping the file that was there.
QString keptAsidePath(const QString& path) {
    QString candidate = path + QStringLiteral(".unread");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".unread%1").arg(n);
    return candidate;
}

}  // namespace

void TReceptionen::loadReceivedList(const QString& path) {
    QString failure;
    const std::optional<QByteArray> bytes = readWholeFile(path, failure);
    if (!bytes) throw std::runtime_error(failure.toStdString());
    SelectionC->list()->setRows(readReceivedList(*bytes));
    knownListPath_ = path;
}

void TReceptionen::saveReceivedList(const QString& path) {
    const QByteArray bytes = writeReceivedList(SelectionC->list()->rows());
    // A file this run never read (unreadable at start, or not loaded at all) is kept aside
    // rather than replaced by a list that never held its rows.
    if (path != knownListPath_ && QFileInfo::exists(path)) {
        QString failure;
        const std::optional<QByteArray> found = readWholeFile(path, failure);
        if (!found || *found != bytes) {
            const QString aside = keptAsidePath(path);
            if (!QFile::copy(path, aside))
                throw std::runtime_error(
                    fileFailure(aside, QStringLiteral("copy failed")).toStdString());
        }
    }
    if (const QString failure = writeFileSafely(path, bytes); !failure.isEmpty())
        throw std::runtime_error(fileFailure(path, failure).toStdString());
    knownListPath_ = path;
}

void TReceptionen::btSauvClick() {
    const QString name =
        platform().saveFileName(this, {QStringLiteral("Sauvegarde les korbos..."), kFilter,
                                       QStringLiteral("kbo"), lastSavedName_});
    if (name.isEmpty()) return;
    lastSavedName_ = name;
    MarqueToutLu();
    if (const QString failure = writeFileSafely(name, writeSavedList(SelectionC->list()->texts()));
        !failure.isEmpty())
        platform().showError(this, fileFailure(name, failure));
}

void TReceptionen::btChargeSelClick() {
    if (SelectionC->list()->rowCount() > 0 &&
        !platform().confirm(this, QStringLiteral("Warning: Current list will be deleted\n"
                                                 "Do you really want to load a file?")))
        return;
    const QString name = platform().openFileName(
        this, {QStringLiteral("Charge les korbos..."), kFilter, QString(), lastLoadedName_});
    if (name.isEmpty()) return;
    lastLoadedName_ = name;
    QString failure;
    const std::optional<QByteArray> bytes = readWholeFile(name, failure);
    if (!bytes) {
        platform().showError(this, failure);
        return;
    }
    SelectionC->list()->setTexts(readSavedList(*bytes));
}

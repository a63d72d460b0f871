/*
 * Moves the received list between the desk's model and files. Two kinds of file are handled: the
 * received list proper, whose path the caller gives and whose failures are thrown, and lists the
 * user picks in a dialog, whose failures are shown in an error box. Both loads read through
 * readWholeFile and both saves write through writeFileSafely, where an empty text means success.
 */
#include <QDir>
#include <QFile>

#include "core/Platform.h"
#include "core/SafeFile.h"
#include "reception/ReceivedListFile.h"
#include "reception/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"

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
    // readAll() returns whatever bytes it got and reports no failure itself, so without this check
    // a half-read file would pass for a whole one.
    if (file.error() != QFileDevice::NoError) {
        failure = fileFailure(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

void ReceptionDesk::loadReceivedList(const QString& path) {
    QString failure;
    const std::optional<QByteArray> bytes = readWholeFile(path, failure);
    // Thrown before the model is touched: an unreadable file leaves the current rows in place.
    if (!bytes) throw std::runtime_error(failure.toStdString());
    const ReceivedListRead read = readReceivedList(*bytes);
    receivedList_->list()->setRows(read.rows);
    // The rows read so far stay; the file is not fully read and must not be overwritten.
    if (!read.damage.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, read.damage).toStdString());
}

void ReceptionDesk::saveReceivedList(const QString& path) {
    const QByteArray bytes = writeReceivedList(receivedList_->list()->rows());
    if (const QString failure = writeFileSafely(path, bytes); !failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

void ReceptionDesk::saveList() {
    const QString name =
        platform().saveFileName(this, {QStringLiteral("Sauvegarde les korbos..."), kFilter,
                                       QStringLiteral("kbo"), lastSavedName_});
    if (name.isEmpty()) return;
    lastSavedName_ = name;
    // Done after the dialog, so a cancelled save leaves the marks alone, and before texts() is
    // taken. A failed write does not undo it.
    markAllSeen();
    if (const QString failure =
            writeFileSafely(name, writeSavedList(receivedList_->list()->texts()));
        !failure.isEmpty())
        platform().showError(this, failure);
}

void ReceptionDesk::loadList() {
    // An empty list has nothing to lose, so the question is skipped.
    if (receivedList_->list()->rowCount() > 0 &&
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
    // Reached only once the whole file is in memory; a cancelled dialog or a failed reading keeps
    // the old list.
    receivedList_->list()->setTexts(readSavedList(*bytes));
}

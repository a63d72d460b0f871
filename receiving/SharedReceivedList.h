#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "receiving/ReceivedListFile.h"

// The received list file as the windows and `velkin fetch --merge` share it: each change is a
// read-change-write under the file's lock, made on the file as it stands.

// Adds new entries as the desk adds them: the rows on disk marked seen, their check marks kept,
// the new ones unseen; a missing file is made. Throws DataFileError, leaving a file it cannot
// read whole as it is.
void addToReceivedListFile(const QString& path, const QStringList& entries);

// Writes the desk's rows with this process's changes on top of the file as it stands (see
// mergedWithDisk): `loaded` is the list as the desk last read or wrote it. An entry is known by
// its text without the seen flag, so rows another process added meanwhile stay, and a mark it
// set on a row the desk left alone stays too. Throws DataFileError, also when the file on disk
// cannot be read whole.
void saveReceivedListFile(const QString& path, const QList<ReceivedRow>& loaded,
                          const QList<ReceivedRow>& rows);

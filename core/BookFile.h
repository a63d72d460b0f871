#pragma once

#include <QStringList>

#include "core/DataFile.h"

// The address book file: one address a line, as line text.
DataFileRead<QStringList> readBookFile(const QString& path);
// Throws DataFileError.
void writeBookFile(const QString& path, const QStringList& addresses);

// Writes this process's changes to the book on top of the file as it stands, under its lock (see
// updateDataFile and mergedWithDisk): `loaded` is the book as this process last read or wrote it.
// A file on disk not read whole counts for what could be read (the windows copied it aside when
// they loaded it). Throws DataFileError.
void saveBookFile(const QString& path, const QStringList& loaded, const QStringList& addresses);

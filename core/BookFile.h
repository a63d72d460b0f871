#pragma once

#include <QStringList>

#include "core/DataFile.h"

// The address book file: one address a line, as line text.
DataFileRead<QStringList> readBookFile(const QString& path);
// Throws DataFileError.
void writeBookFile(const QString& path, const QStringList& addresses);

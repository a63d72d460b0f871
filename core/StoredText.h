#pragma once

#include <QByteArrayView>
#include <QString>

// Texts in the data and settings files are written as UTF-8. Files written by older installations
// hold Windows-1252 bytes instead, so bytes that are not valid UTF-8 are read as Windows-1252.
QString decodeStoredText(QByteArrayView bytes);

#pragma once

#include <QByteArray>
#include <QStringList>

// Line text: CR, LF or CR LF end a line (LF CR is two breaks), a NUL ends the text,
// a final break adds no line. Written with CR LF after every line.
QStringList readLineText(const QByteArray& bytes);
QByteArray writeLineText(const QStringList& lines);

// Texts are stored as UTF-8; bytes that are not valid UTF-8 read as Windows-1252.
QString decodeStoredText(const QByteArray& bytes);

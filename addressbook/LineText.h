#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "app/StoredText.h"

// Line text: CR, LF or CR LF end a line (LF CR is two breaks), a NUL ends the text,
// a final break adds no line. Written with CR LF after every line.
QStringList readLineText(const QByteArray& bytes);
QByteArray writeLineText(const QStringList& lines);

// The same split, leaving each line's bytes undecoded.
QList<QByteArray> splitLineText(const QByteArray& bytes);

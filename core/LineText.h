#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "core/StoredText.h"

// Line text: CR, LF or CR LF end a line (LF CR is two breaks), a NUL ends the text,
// a final break adds no line. Written with CR LF after every line.
QStringList readLineText(const QByteArray& bytes);
QByteArray writeLineText(const QStringList& lines);

// Empty when reading the bytes as line text takes all of them; else what was left unread (from
// the NUL that ends the text on), since a save of the lines alone would lose it.
QString unreadLineTextPart(const QByteArray& bytes);

// The same split, leaving each line's bytes undecoded.
QList<QByteArray> splitLineText(const QByteArray& bytes);

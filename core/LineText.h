#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "core/StoredText.h"

// Line text: CR, LF or CR LF end a line (LF CR is two breaks), a NUL ends the text,
// a final break adds no line. Written with CR LF after every line.
QStringList readLineText(const QByteArray& bytes);
QByteArray writeLineText(const QStringList& lines);

// Empty when a save of the lines read loses no text: no NUL ends the text early, or only NULs
// and line breaks follow it. Else what was left unread, from the NUL on.
QString unreadLineTextPart(const QByteArray& bytes);

// The same split, leaving each line's bytes undecoded.
QList<QByteArray> splitLineText(const QByteArray& bytes);

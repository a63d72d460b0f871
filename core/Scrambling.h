#pragma once

#include <QByteArray>
#include <QString>

// Position-dependent scrambling of the stored passwords.
namespace scrambling {

extern const quint16 kSmtpSeed;
extern const quint16 kPop3Seed;

QByteArray scramble(const QByteArray& password, quint16 seed);
QByteArray unscramble(const QByteArray& scrambled, quint16 seed);

// The guard alone: scrambled bytes the settings file's line cannot carry back unchanged (or that
// start like the guard's mark) are stored marked and in base64; unguarded undoes it.
QByteArray guarded(const QByteArray& scrambled);
QByteArray unguarded(const QByteArray& stored);

// What goes into the settings file for a password and back: the scrambled bytes, guarded so
// that any byte survives the line format; values needing no guard are stored as they are.
// The password is scrambled as its UTF-8 bytes; an empty password is stored empty.
QByteArray storedPassword(const QString& password, quint16 seed);
QString passwordFromStored(const QByteArray& stored, quint16 seed);

}  // namespace scrambling

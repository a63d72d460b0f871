#pragma once

#include <QByteArray>

// Position-dependent scrambling of the stored passwords.
namespace scrambling {

extern const quint16 kSmtpSeed;
extern const quint16 kPop3Seed;

QByteArray Brouiller(const QByteArray& password, quint16 seed);
QByteArray Debrouiller(const QByteArray& scrambled, quint16 seed);

// What goes into the settings file for a password and back: the scrambled bytes, guarded so
// that any byte survives the line format; values needing no guard are stored as they are.
QByteArray storedPassword(const QString& password, quint16 seed);
QString passwordFromStored(const QByteArray& stored, quint16 seed);

}  // namespace scrambling

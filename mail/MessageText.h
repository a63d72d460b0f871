#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "mail/AddressItem.h"

enum class Priority { Normal, Urgent };

struct OutgoingMessage {
    AddressItem sender;
    QString charsetName;  // announced in Content-Type; empty leaves the header out
    Priority priority = Priority::Normal;
    QList<AddressItem> to;
    QList<AddressItem> bcc;
    QString subject;
    QStringList body;
    QString mailAgent;  // X-Mailer; empty leaves the header out
};

// Which label and letter encode header words; follows the language of the user's locale.
enum class HeaderLanguage { Other, ChineseSimplified, ChineseTraditional, Japanese, Korean };
HeaderLanguage headerLanguageOf(const QString& localeName);  // e.g. "ja_JP", "fr_FR"

// The moment of sending: local wall-clock time and its offset from UTC, daylight saving included.
struct SendingTime {
    QDateTime local;
    int utcOffsetSeconds = 0;
};
SendingTime sendingTimeNow();

// The header lines, the empty line and the body lines, without line ends and not dot-stuffed.
// Folded header continuation lines are separate entries.
QList<QByteArray> messageText(const OutgoingMessage& message, const SendingTime& when,
                              HeaderLanguage language);

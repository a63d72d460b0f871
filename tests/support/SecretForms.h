#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The forms a password takes on the wire: as typed, base64 (AUTH LOGIN) and the base64 PLAIN
// blob with the user name. The first line sent that holds one of them; empty when none does.
inline QString lineHoldingPassword(const QStringList& sent, const QString& user,
                                   const QString& password) {
    const QByteArray plain = '\0' + user.toUtf8() + '\0' + password.toUtf8();
    const QStringList forms = {password, QString::fromLatin1(password.toUtf8().toBase64()),
                               QString::fromLatin1(plain.toBase64())};
    for (const QString& line : sent)
        for (const QString& form : forms)
            if (line.contains(form)) return line;
    return {};
}

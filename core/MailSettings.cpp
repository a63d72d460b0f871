/*
 * Supplies the name lists that the settings' indexes point into, and adjusts the SMTP access mode
 * to the chosen sign-in.
 */
#include "core/MailSettings.h"

QString MailSettings::charsetName() const {
    const QStringList names = characterSetNames();
    return charsetIndex >= 0 && charsetIndex < names.size() ? names[charsetIndex] : QString();
}

QStringList characterSetNames() {
    QStringList names{QStringLiteral("US-ASCII")};
    // US-ASCII takes index 0, so index n from 1 to 10 is ISO-8859-n.
    for (int part = 1; part <= 10; ++part) names << QStringLiteral("ISO-8859-%1").arg(part);
    return names;
}

QStringList smtpAccessNames() {
    return {QStringLiteral("Free access"), QStringLiteral("SMTP Authentification"),
            QStringLiteral("POP3 Authentification")};
}

int smtpAccessWith(const SignInSettings& smtpSignIn, int access) {
    // With OAuth, Free and an unset -1 both become Login; without it the mode passes unchanged.
    if (smtpSignIn.usesOAuth() && access != int(SmtpAccess::Pop3First))
        return int(SmtpAccess::Login);
    return access;
}

#include "mail/MailTexts.h"

#include <netdb.h>

#include <cerrno>

#include "mail/MailError.h"
#include "mail/MailLimits.h"

QString connectionClosedText() {
    return QStringLiteral("La connexion s'est terminée proprement.");
}

int hostNotFoundError() {
    return EAI_NONAME;
}

namespace {

QString describe(int errorNumber) {
    switch (errorNumber) {
        case ENETUNREACH:
            return QStringLiteral("Le réseau est inaccessible.");
        case ECONNRESET:
            return QStringLiteral("Connexion réinitialisée par l'homologue (peer).");
        case ETIMEDOUT:
            return QStringLiteral("Délai de connexion dépassé.");
        case ECONNREFUSED:
            return QStringLiteral("Connexion refusée.");
        case EHOSTDOWN:
            return QStringLiteral("Hôte arrêté.");
        case EHOSTUNREACH:
            return QStringLiteral("Pas de route vers l'hôte.");
        case ENETDOWN:
            return QStringLiteral("Le réseau est hors service.");
        case ECONNABORTED:
            return QStringLiteral("Connexion interrompue par le logiciel.");
        case EPIPE:
            return QStringLiteral("Connexion rompue pendant l'envoi.");
        case EADDRNOTAVAIL:
            return QStringLiteral("Adresse demandée non disponible.");
        case EAFNOSUPPORT:
            return QStringLiteral("Famille d'adresses non prise en charge.");
        case EAI_NONAME:
            return QString();
        default:
            return QStringLiteral("Erreur réseau.");
    }
}

}  // namespace

QString socketErrorText(int errorNumber) {
    return QStringLiteral("Erreur de socket # %1\r\n%2")
        .arg(errorNumber)
        .arg(describe(errorNumber));
}

QString notConnectedText() {
    return QStringLiteral("Non connecté.");
}

void requireOneLine(const QString& text, const QString& what) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw MailError(
                QStringLiteral("The %1 must not contain a line break or a NUL character.")
                    .arg(what));
    }
}

QString lineTooLongText() {
    return QStringLiteral("The server sent a line longer than %1 bytes.").arg(kMaxLineBytes);
}

QString replyTooLongText() {
    return QStringLiteral("The server sent a reply of more than %1 lines.").arg(kMaxReplyLines);
}

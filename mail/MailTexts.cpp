/*
 * Builds the sentences that mail sessions show or throw, some in French and some in English. The
 * text functions keep no state and depend only on their arguments and the constants of
 * MailLimits.h, so callers decide whether a text is thrown or asked as a question. requireOneLine
 * is the exception: it checks a value and throws by itself. Where several strings from outside go
 * into one text, a single arg call fills them together, so a "%1" inside one of them is not taken
 * for a placeholder.
 */
#include "mail/MailTexts.h"

#include <cerrno>

#include "mail/MailError.h"
#include "mail/MailLimits.h"

QString connectionClosedText() {
    return QStringLiteral("La connexion s'est terminée proprement.");
}

// An empty name gets its own text, since quoting it would show only a pair of quotation marks.
QString hostNotFoundText(const QString& host) {
    if (host.isEmpty()) return QStringLiteral("No server name is set.");
    return QStringLiteral("Cannot find the server \"%1\".").arg(host);
}

namespace {

// Numbers without a case get a general text; socketErrorText still shows the number, so the cause
// can be looked up.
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
        default:
            return QStringLiteral("Erreur réseau.");
    }
}

}  // namespace

// On Linux, ECONNREFUSED is 111 and gives "Erreur de socket # 111", then "Connexion refusée." on
// the next line. Chaining arg is harmless here, as neither the number nor the fixed descriptions
// hold a "%".
QString socketErrorText(int errorNumber) {
    return QStringLiteral("Erreur de socket # %1\r\n%2")
        .arg(errorNumber)
        .arg(describe(errorNumber));
}

QString notConnectedText() {
    return QStringLiteral("Non connecté.");
}

// Throws at the first such character instead of replacing it, unlike headerSafe in
// MessageText.cpp. An empty text passes, so a caller that needs a value has to check for that
// itself. The error names the field but does not repeat the text.
void requireOneLine(const QString& text, const QString& what) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw MailError(
                QStringLiteral("The %1 must not contain a line break or a NUL character.")
                    .arg(what));
    }
}

// The limit comes from the constant, so the text follows a change to it; now it reads 65536 bytes.
QString lineTooLongText() {
    return QStringLiteral("The server sent a line longer than %1 bytes.").arg(kMaxLineBytes);
}

QString replyTooLongText() {
    return QStringLiteral("The server sent a reply of more than %1 lines.").arg(kMaxReplyLines);
}

// The sentence adds its own full stop, so a reason that ends with one would show two.
QString tlsFailedText(const QString& endpoint, const QString& reason) {
    return QStringLiteral("The secure connection (TLS) with %1 failed: %2.").arg(endpoint, reason);
}

QString tlsTimedOutText(const QString& endpoint) {
    return QStringLiteral(
               "The secure connection (TLS) with %1 failed: the server did not complete the "
               "handshake in time.")
        .arg(endpoint);
}

QString authoritiesFileText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read the trusted authorities file %1: %2.").arg(path, reason);
}

// The reasons go in as the caller joined them, between the colon and the full stop.
QString certificateRefusedText(const QString& endpoint, const QString& reasons,
                               const QString& fingerprint) {
    return QStringLiteral(
               "The certificate of %1 was refused: %2.\nSHA-256 fingerprint: %3\nNothing was "
               "sent to the server.")
        .arg(endpoint, reasons, fingerprint);
}

// Both places of %1 are filled from the one endpoint, so the server that was refused and the
// server to be trusted are the same in the question.
QString trustQuestionText(const QString& endpoint, const QString& reasons,
                          const QString& fingerprint) {
    // Asked by the platform's confirmation box, whose words are French.
    return QStringLiteral(
               "Le certificat de %1 a été refusé : %2.\nEmpreinte SHA-256 : %3\n\nFaire "
               "confiance à ce certificat pour %1 désormais ? Velkin acceptera alors ce "
               "certificat-là pour ce serveur, et aucun autre certificat refusé.")
        .arg(endpoint, reasons, fingerprint);
}

// The endpoint also forms the "Host" line the user is told to delete, so it has to be spelled as
// in velkin.ini or the line cannot be found.
QString certificateChangedText(const QString& endpoint, const QString& reasons,
                               const QString& fingerprint) {
    return QStringLiteral(
               "The certificate of %1 was refused: %2.\nSHA-256 fingerprint: %3\nIt is not the "
               "certificate trusted for this server. Nothing was sent to the server.\nIf the "
               "server really changed its certificate, delete the line \"Host %1\" from the "
               "section [TLS] of velkin.ini, then try again.")
        .arg(endpoint, reasons, fingerprint);
}

// The words in what continue the sentence after "but", so they must be a clause without a capital
// or a full stop, such as "it offers none now".
QString tlsRequiredText(const QString& endpoint, const QString& what) {
    return QStringLiteral(
               "%1 was reached over a secure connection (TLS) before, but %2. Nothing was sent "
               "in the clear.\nIf the server really changed, delete the line \"Host %1\" from "
               "the section [TLS] of velkin.ini, then try again.")
        .arg(endpoint, what);
}

// Both limits are shown whichever was passed: 10000 lines or 1048576 bytes.
QString headerTooLongText() {
    return QStringLiteral("The server sent a header of more than %1 lines or %2 bytes.")
        .arg(kMaxHeaderLines)
        .arg(kMaxHeaderBytes);
}

// Names the same "Host" key as the texts above, here with the value CLEAR for the user to add.
QString clearLogInRefusedText(const QString& endpoint) {
    return QStringLiteral(
               "%1 offers no secure connection (TLS): the user name and password were not sent, "
               "since they would cross the network readable.\nTo send them in the clear to this "
               "server all the same, add the line \"Host %1=CLEAR\" to the section [TLS] of "
               "velkin.ini.")
        .arg(endpoint);
}

QString clearLogInQuestionText(const QString& endpoint) {
    // Asked by the platform's confirmation box, whose words are French.
    return QStringLiteral(
               "Le serveur %1 n'offre aucune connexion sécurisée (TLS) : le nom d'utilisateur et "
               "le mot de passe traverseraient le réseau en clair, lisibles par qui le "
               "surveille.\n\nLes envoyer quand même à %1, désormais sans redemander ?")
        .arg(endpoint);
}

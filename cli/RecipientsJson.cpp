/*
 * Qt's JSON classes escape the server's text. The final line end is trimmed because printLine()
 * adds one, and an empty list gives an empty array.
 */
#include "cli/RecipientsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString recipientsAsJson(const QList<RecipientReply>& replies) {
    QJsonArray array;
    for (const RecipientReply& reply : replies)
        array.append(QJsonObject{{QStringLiteral("address"), reply.address},
                                 {QStringLiteral("accepted"), reply.accepted},
                                 {QStringLiteral("reply"), reply.reply}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed();
}

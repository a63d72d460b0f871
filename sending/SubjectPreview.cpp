#include "sending/SubjectPreview.h"

#include <QRegularExpression>
#include <QStringList>

#include "sending/VelkinMessage.h"
#include "mail/HeaderEncoding.h"

namespace {

// The character sets named by the encoded words of a header value, in order of first use.
QStringList encodedWordCharsets(const QByteArray& value) {
    static const QRegularExpression opening(QStringLiteral("=\\?([^?]+)\\?[QqBb]\\?"));
    QStringList charsets;
    for (const QRegularExpressionMatch& match : opening.globalMatch(QString::fromLatin1(value))) {
        if (!charsets.contains(match.captured(1))) charsets << match.captured(1);
    }
    return charsets;
}

}  // namespace

QString subjectPreview(const QString& text, bool hideSignature, HeaderLanguage language) {
    SendValues values;
    values.text = text;
    values.hideSig = hideSignature;
    const QString subject = velkinMessage(values, SendKind::OneAddress).subject;
    const QByteArray value = encodeHeaderText(subject, language);
    QString preview = QStringLiteral("Recipient's subject: ") + subject;
    // A subject that leaves unchanged went as typed, whatever it looks like.
    if (QString::fromLatin1(value) == subject) return preview;
    const QStringList charsets = encodedWordCharsets(value);
    return preview + QStringLiteral(" (sent as %1 encoded words)")
                         .arg(charsets.join(QStringLiteral(" and ")));
}

/*
 * Escapes a text and wraps it in markup that preserves blanks and prevents wrapping.
 */
#include "ui/PlainToolTip.h"

QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

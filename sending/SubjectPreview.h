#pragma once

#include <QString>

#include "mail/MessageText.h"

// One line telling what the recipient's subject will be, exactly as the send builds it from the
// composer's text, and whether it leaves as typed or as encoded words (and in which character
// sets): "Recipient's subject: [T] Café (sent as ISO-8859-1 encoded words)".
QString subjectPreview(const QString& text, bool hideSignature, HeaderLanguage language);

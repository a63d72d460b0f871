#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "mail/MessageText.h"

// The characters that force a display name into an encoded word, beyond the controls and the
// 8-bit characters (they would otherwise end or split the name in an address header).
inline constexpr char kAddressSpecials[] = "\"(),.:;<>@[]\\";

// A header text with every word that is not plain printable ASCII (or holds one of
// `extraSpecials`) written as RFC 2047 encoded words. Encoded words longer than 75 characters
// are split by CR LF and a tab.
QByteArray encodeHeaderText(const QString& text, HeaderLanguage language,
                            const char* extraSpecials = "");
// "Name" <address>, an encoded name then <address>, or the address alone.
QByteArray formatAddress(const AddressItem& item, HeaderLanguage language);
// One header line ("Name: value", the value possibly holding CR LF tab folds) as physical
// lines of at most 78 characters where blanks outside quotes allow it.
QList<QByteArray> foldHeaderLine(const QByteArray& line);

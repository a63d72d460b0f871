/*
 * Turns recipient text into a name and an address, and such a pair back into display text. The
 * last character alone picks the form: ">" means the name comes first, ")" that it comes last, and
 * anything else is taken whole as the address.
 */
#include "mail/AddressItem.h"

namespace {

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Text between `open` and the last character, and the text before `open`; both empty without
// `open`.
AddressItem split(const QString& text, QChar open, bool nameFirst) {
    const int at = text.indexOf(open);
    if (at < 0) return {};
    const QString before = text.left(at).trimmed();
    // The length leaves out both brackets: in "Bob <a@b>", `at` is 4 and the size 9, so 3
    // characters are taken from index 5.
    const QString inside = text.mid(at + 1, text.size() - at - 2).trimmed();
    return nameFirst ? AddressItem{before, inside} : AddressItem{inside, before};
}

}  // namespace

AddressItem addressItemFromText(const QString& text) {
    AddressItem item;
    if (text.endsWith(QLatin1Char('>')))
        item = split(text, QLatin1Char('<'), true);
    else if (text.endsWith(QLatin1Char(')')))
        item = split(text, QLatin1Char('('), false);
    else
        item.address = text;
    // Peels matching quotes pair by pair from the outside; the size check keeps a lone quote mark,
    // which is its own front and back.
    while (item.name.size() > 1 && isQuote(item.name.front()) &&
           item.name.back() == item.name.front())
        item.name = item.name.mid(1, item.name.size() - 2);
    return item;
}

QString senderDisplayText(const AddressItem& item) {
    if (item.name.isEmpty() || item.name.compare(item.address, Qt::CaseInsensitive) == 0)
        return item.address;
    return item.name + QStringLiteral(" <") + item.address + QLatin1Char('>');
}

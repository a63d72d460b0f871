#pragma once

#include <QString>

// A display name and an address: a sender or recipient of a message sent, the sender of one read.
struct AddressItem {
    QString name;
    QString address;
    bool operator==(const AddressItem&) const = default;
};

// Makes an address item from a typed recipient text ("Name <a@b>", "a@b (Name)", "a@b").
AddressItem addressItemFromText(const QString& text);
// "Name <address>", or the address alone when the name is empty or equals it (case ignored).
QString senderDisplayText(const AddressItem& item);

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "mail/RecipientReplies.h"

// What a list send with refused recipients tells the user, in the windows and on the command
// line alike.

// "The velkin was sent to 3 of the 5 recipients; the server refused 2", without a full stop.
QString sentToSomeHeading(const QList<RecipientReply>& replies);

// The question of the windows when some recipients were refused and the others accepted: the
// count, the refused addresses with the server's lines (the first ten, then how many more),
// and "Send to the N others?".
QString sendToOthersQuestion(const QList<RecipientReply>& replies);

// The entries of the composer's recipients list that the server refused, each as often as it
// stands there; an address it accepted elsewhere in the list stays.
QStringList refusedListEntries(const QStringList& entries, const QList<RecipientReply>& replies);

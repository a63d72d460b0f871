#pragma once

#include <QList>
#include <QString>

#include "mail/RecipientReplies.h"

// A JSON array with one object per recipient: "address", "accepted" (true or false) and
// "reply" (the server's line).
QString recipientsAsJson(const QList<RecipientReply>& replies);

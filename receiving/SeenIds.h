#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include "mail/Pop3Answers.h"

// Which messages of a mailbox a retrieval reads when the server gives unique ids: only those
// whose id was not met before for the account. A message is skipped only on an id it can be
// known by for sure, so a doubtful listing costs reading, never a hidden message.

// The ids of a mailbox's messages as far as they can be trusted: a message of the mailbox listed
// on one line, with an id no other line gives. An id on several lines (some servers can be set
// up to give every message the same one), or a message listed several times, tells nothing:
// those messages are read as if the server gave no ids.
// The mailbox holds no more messages than the listing has lines: a server announcing billions
// with STAT costs only the messages it lists.
struct MailboxIds {
    int count = 0;              // the mailbox's messages: STAT's count, at most the listing's lines
    QList<UniqueIdLine> lines;  // the listing's usable lines (shared with it, not copied)
    // By message number (from 1, so count + 1 items): where in `lines` its trusted id is; -1
    // where it has none.
    QList<int> lineOf;

    bool hasId(int message) const { return lineOf.value(message, -1) >= 0; }
    // Not on a message without one.
    const QByteArray& idOf(int message) const { return lines[lineOf[message]].id; }
    qsizetype trustedCount() const;
};
MailboxIds trustedIds(int count, const UniqueIdListing& listing);

struct ReadingPlan {
    // The messages whose header is to be read, ascending: those without a trusted id and those
    // whose id was not met before.
    QList<int> toRead;
    // The ids met before that the server still lists: the messages with a trusted id not read.
    qsizetype stillListed = 0;
    // Most of the ids met before are gone although the mailbox did not shrink: the server
    // changed the form of its ids, and every message looks new this once. The caller says so
    // (once: the next retrieval meets the new ids) and does not add a velkin whose entry is
    // already in the list.
    bool idsChanged = false;
};
ReadingPlan planReading(const MailboxIds& ids, const QSet<QByteArray>& metBefore);

// The ids to keep for the account after a retrieval that followed `plan`: those still on the
// server whose message was met in this retrieval (`met`: the messages whose outcome is saved,
// leaving out those deleted when the session ended with QUIT) or before. The ids of messages no
// longer on the server are forgotten. When nothing was met anew and nothing is gone, the result
// shares `metBefore`'s data, so comparing the two costs nothing.
QSet<QByteArray> idsToKeep(const MailboxIds& ids, const ReadingPlan& plan,
                           const QSet<QByteArray>& metBefore, const QList<int>& met);

#pragma once

#include <QString>

// Bounds on what a server can make the client keep. A server that passes one is broken or
// hostile; the session fails with a clear text instead of growing without end.

// Replies are at most 512 bytes and message lines 998 (RFC 5321 4.5.3.1, RFC 5322 2.1.1);
// 64 KiB leaves room for careless servers and still bounds a line that never ends.
inline constexpr int kMaxLineBytes = 64 * 1024;
// A multi-line reply (an extension greeting) lists a few dozen lines; this prevents endless
// replies.
inline constexpr int kMaxReplyLines = 1'000;
// Real headers hold a few hundred lines and some tens of kilobytes even with long chains of
// Received lines; these bound a header that never ends.
inline constexpr int kMaxHeaderLines = 10'000;
inline constexpr int kMaxHeaderBytes = 1024 * 1024;

// A unique id is at most 70 characters (RFC 1939 7); a longer one is not kept, so a listing
// costs a bounded amount of memory per message.
inline constexpr int kMaxUniqueIdBytes = 70;
// A UIDL listing holds one line per message; STAT's count bounds it, and past a million messages
// (far beyond a mailbox kept on a POP3 server) so does this, as a listing costs about a hundred
// bytes a message and a server may announce billions.
inline constexpr int kMaxListedMessages = 1'000'000;

// A server's line quoted in an error is cut to this many characters: real refusals say what
// they mean in far fewer, and the error box stays readable whatever a hostile server sends.
inline constexpr int kMaxShownServerCharacters = 300;

QString lineTooLongText();
QString replyTooLongText();
QString headerTooLongText();

#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

#include "mail/MailError.h"
#include "mail/MessageNumbers.h"
#include "mail/PipelineWindow.h"

class LineTransport;

// What the caller makes of one message's header (its number, whether the reading succeeded and
// the lines read, partial on failure): true when that message is to be deleted.
using HeaderExamination = std::function<bool(int n, bool read, const QList<QByteArray>& lines)>;
// Told of each deletion the server accepted, by message number, as its answer arrives.
using DeletionAccepted = std::function<void(int n)>;

// How the header reading fails when a deletion fails (refused, or lost with the connection):
// the failure of that DELE and the message it was for. When the commands go out ahead of their
// answers, later headers may have been examined by then.
class DeletionFailed : public MailError {
public:
    DeletionFailed(const MailError& failure, int message) : MailError(failure), message_(message) {}
    int message() const { return message_; }

private:
    int message_;
};

// TOP commands are about a dozen bytes, so the count is the bound that applies. Against Dovecot on
// loopback a bare client keeping 8 in flight still left the server waiting, while from 32 on
// the time stopped falling; 64 leaves room for a slower server.
inline constexpr WindowLimits kPop3Window{64, 4096};

// Reads the headers of `messages`, in that order, from a server that offers PIPELINING: the TOP
// commands go out ahead of their answers, within `limits`, and the DELE commands of the messages
// the caller wants deleted join them, `deleted` hearing of each one accepted. Each answer is
// matched to its command in order; a TOP answer that is refused or malformed fails only its own
// message. A refused DELE (as DeletionFailed), one that cannot be sent as the connection is gone,
// or a TOP answer cut off with the connection, throws MailError once the answers still owed are
// read, so the session stays in step.
void readHeadersPipelined(LineTransport& transport, const MessageNumbers& messages,
                          const HeaderExamination& examine, const DeletionAccepted& deleted,
                          WindowLimits limits = kPop3Window);

#include "mail/Pop3Pipelining.h"

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/Pop3Exchange.h"

namespace {

// A command whose answer has yet to be read.
struct Owed {
    enum class Kind { Header, Deletion } kind;
    int message;
};

class PipelinedReading {
public:
    PipelinedReading(LineTransport& transport, const MessageNumbers& messages,
                     const HeaderExamination& examine, const DeletionAccepted& deleted,
                     WindowLimits limits)
        : transport_(transport),
          messages_(messages),
          examine_(examine),
          deleted_(deleted),
          window_(limits) {}

    void run() {
        try {
            while (next_ < messages_.size() || !deletions_.isEmpty() || !window_.isEmpty()) {
                if (window_.wantsMore()) sendAhead();
                readOldestAnswer();
            }
        } catch (...) {
            readWhatIsOwed();
            throw;
        }
    }

private:
    // Deletions first: their messages are already in the caller's hands.
    void sendAhead() {
        QList<QByteArray> batch;
        bool deleting = false;
        while (!deletions_.isEmpty() && window_.admit({Owed::Kind::Deletion, deletions_.first()},
                                                      deleteCommand(deletions_.first()), batch)) {
            deletions_.removeFirst();
            deleting = true;
        }
        while (next_ < messages_.size() && window_.admit({Owed::Kind::Header, messages_[next_]},
                                                         topCommand(messages_[next_]), batch))
            ++next_;
        if (deleting && !transport_.isOpen()) throw MailError(notConnectedText());
        // Headers asked on a closed connection fail one by one as their answers are read,
        // just as when each is asked on its own.
        if (batch.isEmpty() || !transport_.isOpen()) return;
        try {
            transport_.writeLines(batch);
        } catch (const MailError&) {
            if (deleting) throw;
        }
    }

    void readOldestAnswer() {
        const Owed owed = window_.takeOldest();
        if (owed.kind == Owed::Kind::Deletion) {
            try {
                readOkReply(transport_);
            } catch (const MailError& failure) {
                throw DeletionFailed(failure, owed.message);
            }
            if (deleted_) deleted_(owed.message);
            return;
        }
        QList<QByteArray> lines;
        QString failure;
        const bool read = readTopAnswer(transport_, lines, failure);
        if (examine_(owed.message, read, lines)) deletions_.append(owed.message);
        stopWhenDisconnected(transport_, read, failure);
    }

    // After a failure the answers to the commands already sent are read, so the next command
    // of the session gets its own answer; a deletion accepted among them is still told, as the
    // session's QUIT will apply it.
    void readWhatIsOwed() {
        while (!window_.isEmpty()) {
            const Owed owed = window_.takeOldest();
            try {
                if (owed.kind == Owed::Kind::Deletion) {
                    if (readReply(transport_).code == 1 && deleted_) deleted_(owed.message);
                } else {
                    QList<QByteArray> ignored;
                    QString failure;
                    readTopAnswer(transport_, ignored, failure);
                }
            } catch (const MailError&) {
                // The connection is gone; nothing more can be read.
            }
        }
    }

    LineTransport& transport_;
    const MessageNumbers& messages_;
    const HeaderExamination& examine_;
    const DeletionAccepted& deleted_;
    PipelineWindow<Owed> window_;
    qsizetype next_ = 0;    // where in messages_ the TOP commands still to be sent begin
    QList<int> deletions_;  // DELE commands waiting for room in the window
};

}  // namespace

void readHeadersPipelined(LineTransport& transport, const MessageNumbers& messages,
                          const HeaderExamination& examine, const DeletionAccepted& deleted,
                          WindowLimits limits) {
    PipelinedReading(transport, messages, examine, deleted, limits).run();
}

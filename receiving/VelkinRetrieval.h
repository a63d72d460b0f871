#pragma once

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/SignInSettings.h"
#include "mail/AccessTokens.h"
#include "mail/HeaderReading.h"
#include "mail/Pop3Session.h"
#include "mail/TlsMemory.h"

// What a retrieval does to the window between its network steps.
class RetrievalDesk {
public:
    virtual ~RetrievalDesk() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual void setStepText(const QString& text) = 0;        // the progress box's text line
    virtual void addEntries(const QStringList& entries) = 0;  // in the order read
    // The header fields of the same velkins, for a desk that shows more than the entries.
    virtual void addVelkins(const QList<HeaderFields>&) {}
    // The server changed the form of its ids, so every message is read as new: the entries
    // that follow are left out where the list already holds the same entry.
    virtual void leaveOutListedEntries() {}
    virtual void hideProgress() = 0;
    virtual void pump() = 0;  // lets queued events run once the dialogue is over
};

// The unique ids met before for the account (see SeenIdsFile).
struct KnownIds {
    QSet<QByteArray> metBefore;
    // Called on the worker thread with the ids to keep for the account: once the retrieval
    // ended with QUIT, or when it failed or was cut short while reading the headers (the
    // messages whose outcome reached the desk count as met; no QUIT went out, so none was
    // deleted). Not called when the server gave no ids.
    std::function<void(const QSet<QByteArray>& toKeep)> keep;
};

struct RetrievalRequest {
    Pop3Settings settings;  // taken as typed
    TlsTrust trust;         // what the program remembers of the server's TLS
    // How the log-in is made beyond the user name, and the run's access tokens for OAuth (a
    // refused token is renewed once).
    SignInSettings signIn;
    AccessTokens* tokens = nullptr;
    // Asked on the worker thread before each velkin's deletion: the user may change it meanwhile.
    std::function<bool()> deleteKept = [] { return false; };
    int localUtcOffsetSeconds = 0;
    // With them, a server that gives unique ids is asked for its listing and only the messages
    // not met before are read. Unset: every header is read.
    std::optional<KnownIds> knownIds;
};

// Reads the header of every message in the mailbox and hands the velkins among them to the
// desk as new entries, deleting them on the server when asked. The dialogue runs on a worker
// thread while this thread's event loop keeps turning; at each turn the desk gets the latest
// status and step text and, together, the entries read since the turn before.
// Returns the final status line; a failure of the mail dialogue is thrown as MailError once
// the progress box is hidden.
QString retrieveVelkins(Pop3Session& session, const RetrievalRequest& request, RetrievalDesk& desk);

// A retrieval's outcome under the program's memory of servers' TLS.
struct RetrievalOutcome {
    QString status;
    QString notRemembered;  // a failure to remember the server, to show after it (null: none)
};

// retrieveVelkins with the request's trust taken from `memory`, the server remembered once
// reached over TLS, and once more when `askToTrust` accepts a refused certificate (see
// runRememberingTls).
RetrievalOutcome retrieveRememberingTls(Pop3Session& session, RetrievalRequest request,
                                        RetrievalDesk& desk, const TlsMemory& memory,
                                        const std::function<bool(const QString&)>& askToTrust);

// The status line after a retrieval: "<kept> velkin(s) " followed by othersText.
QString retrievalStatus(int kept, const QString& othersText);
// Follows the status line once, when the server changed the form of its unique ids so that
// every message looked new.
QString idsChangedText();
// othersText for a mailbox of `total` messages of which `kept` were velkins.
QString othersText(int total, int kept);
// A velkin's subject holds the mark "[T]", capital T, anywhere.
bool isVelkinSubject(const QString& subject);
// The twenty generated entries of the test mode, dated `today` at 00:00.
QStringList testModeEntries(const QDate& today);

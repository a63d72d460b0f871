#pragma once

#include <QString>
#include <stdexcept>

// What kind of failure a MailError is, for callers that act on it rather than show it.
enum class MailFailure {
    Other,          // a server's refusal (see serverLine()) or a broken dialogue
    Unreachable,    // no connection could be made: refused, no route
    HostNotFound,   // the server's name could not be looked up
    TimedOut,       // the server took too long to connect or answer
    TlsRefused,     // the server refused to start the secure connection it listed (serverLine())
    NoSecureLogIn,  // the log-in would have crossed the network in the clear, without consent
    RecipientsRefused,  // the server refused recipients and the message went to none
    SignInAgain,    // the OAuth sign-in is expired, revoked or missing: the user must sign in again
};

// A failure of a mail session. text() is exactly what the user is shown; serverLine() is the
// server's own reply line when the failure came from a reply (untrusted text, kept apart).
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& text, const QString& serverLine = {},
                       MailFailure failure = MailFailure::Other)
        : std::runtime_error(text.toStdString()),
          text_(text),
          serverLine_(serverLine),
          failure_(failure) {}

    const QString& text() const { return text_; }
    const QString& serverLine() const { return serverLine_; }
    MailFailure failure() const { return failure_; }

private:
    QString text_;
    QString serverLine_;
    MailFailure failure_;
};

// A failure of any kind as a mail failure, with the text the user is shown: a mail failure as it
// is, a settings-file write with its text, anything else with its message.
MailError mailErrorOf(const std::exception& failure);

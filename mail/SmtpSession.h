#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "mail/LineTransport.h"
#include "mail/MessageText.h"

struct SmtpSettings {
    QString server;  // "host", "host:port", "[v6]:port"; port 25 when none
    bool useLogin = false;
    QString user;
    QString password;
};

// One SMTP session: connect (greeting, ehlo/helo), send (rset, auth, envelope, data), disconnect.
// Blocking; safe to run on a worker thread. Failures throw MailError with the user's text.
class SmtpSession {
public:
    explicit SmtpSession(std::unique_ptr<LineTransport> transport = makeSocketTransport());
    ~SmtpSession();

    void connect(const SmtpSettings& settings);
    void send(const OutgoingMessage& message, const SendingTime& when, HeaderLanguage language);
    // Sends "Quit" while connected, then closes; a failing "Quit" still closes and rethrows.
    void disconnect();
    bool connected() const;
    const QStringList& offeredMechanisms() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

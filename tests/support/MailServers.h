#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TestAuthorizationServer;

// Private Dovecot (POP3) and Postfix (SMTP, AUTH through Dovecot) on loopback ports, with their
// configuration and state in a temporary folder; started on first use in a test program and
// stopped when it exits. They never relay and never look names up.
//
// Users (all in the domain "velkin.test"): alice, bob, carol, dave; each one's password is
// "pw-" followed by the name (e.g. "pw-alice"). Log-in names are the full addresses.
//
// Two configurations, each with its own servers and mailboxes: shared() speaks in the clear
// only; sharedTls() offers STARTTLS and STLS on its plain ports and has implicit-TLS listeners
// besides, with the server certificate of TestCertificates (for 127.0.0.1 and localhost).
// sharedOAuth() speaks in the clear and takes XOAUTH2 and OAUTHBEARER besides passwords, for
// SMTP and POP3 alike, checking each token at oauthAuthorizationServer() by introspection.
class MailServers {
public:
    static MailServers& shared();
    static MailServers& sharedTls();
    static MailServers& sharedOAuth();
    static TestAuthorizationServer& oauthAuthorizationServer();

    bool available() const;  // false when the servers could not start; see whyUnavailable()
    QString whyUnavailable() const;

    QString smtpAddress() const;  // "127.0.0.1:<port>"
    QString pop3Address() const;  // "127.0.0.1:<port>"
    // The implicit-TLS listeners of sharedTls(): "smtps://127.0.0.1:<port>",
    // "pop3s://127.0.0.1:<port>".
    QString smtpsAddress() const;
    QString pop3sAddress() const;
    static QString password(const QString& address);

    // The mailbox of a user, as files in its Maildir.
    void clearMailbox(const QString& address);
    void dropMessage(const QString& address, const QByteArray& rawMessage);  // into Maildir/new
    int messageCount(const QString& address) const;
    QList<QByteArray> messages(const QString& address) const;  // raw texts, oldest first
    // Waits until the mailbox holds at least n messages (delivery is asynchronous).
    bool waitForMessages(const QString& address, int n, int timeoutMs = 20'000) const;
    // Waits until the mailbox holds exactly n messages (deletions land after the session ends).
    bool waitForMessageCount(const QString& address, int n, int timeoutMs = 20'000) const;
    // Dovecot's pop3_uidl_format for one user's sessions from the next log-in on (empty: the
    // configuration's own). Takes a second, for Dovecot to see it. False when the user file
    // could not be written.
    bool setPop3UidlFormat(const QString& address, const QString& format);
    // Lines of Postfix's log since start (for diagnosing refusals).
    QString smtpLog() const;

    // A generated message: "[T] ..." subject when velkin (some of them Q-encoded), a header
    // of the usual size with Received lines, a short body.
    static QByteArray generatedMessage(int number, bool velkin);
    // Drops `count` generated messages into the mailbox, velkins spread evenly among them at the
    // share velkinShare (0 to 1), then logs in once over POP3 so Dovecot has taken them in
    // before anything is timed. Gives the message numbers (from 1) of the velkins.
    QList<int> fillMailbox(const QString& address, int count, double velkinShare);

    ~MailServers();

private:
    explicit MailServers(bool withTls, const QString& introspectionUrl = {});
    struct Impl;
    Impl* d;
};

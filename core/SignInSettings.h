#pragma once

#include <QString>
#include <QStringList>

// How the program logs in to one mail server.
enum class SignInKind {
    Password,      // the user name and password, as always
    OAuthBrowser,  // an OAuth access token from the program's own sign-in in the browser
    OAuthCommand,  // an OAuth access token printed by a program the user names
};

// The log-in of one server (SMTP or POP3) beyond its user name. None of it is a secret of the
// user: the refresh token of a sign-in lives in the keyring, never here. The client secret is
// the one a provider gives to an installed program, which every copy of it holds.
struct SignInSettings {
    SignInKind kind = SignInKind::Password;
    QString issuer;        // the authorization server, "https://login.example.com/tenant"
    QString clientId;      // as registered with the provider
    QString clientSecret;  // empty for a public client
    QString scopes;        // blank-separated, as typed
    QString tokenCommand;  // program and arguments; double quotes keep blanks in a word

    bool usesOAuth() const { return kind != SignInKind::Password; }
    QStringList scopeList() const;
    // The program and its arguments, split as typed: blanks part words, double quotes group them.
    // No shell ever reads it.
    QStringList tokenCommandWords() const;
    // What the sign-in lacks to be made ("no token command is set"); empty when nothing.
    QString missing() const;

    bool operator==(const SignInSettings&) const = default;
};

// The kind's word in the settings file ("password", "oauth", "token-command") and back; an
// unknown word reads as a password log-in, as before the sign-ins.
QString signInKindKey(SignInKind kind);
SignInKind signInKindOfKey(const QString& key);
// The names of the kinds, in SignInKind order, for a list to choose from.
QStringList signInKindNames();

#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/StoredPasswords.h"
#include "core/StoredSettings.h"

class AccessTokens;
class Keyring;

// The options every sub-command shares, and the parsing that turns a bad line into the usage
// exit status instead of ending the program.
class CommandOptions {
public:
    CommandOptions(const QString& command, const QString& description);
    ~CommandOptions();

    QCommandLineParser& parser() { return parser_; }
    // Parses the arguments before a "--" (the program and sub-command names included). Gives an
    // exit status when the run ends here: the help printed, or a usage error reported.
    std::optional<int> parse(const QStringList& arguments);
    // Adds --quiet, for the commands that have it.
    void offerQuiet();
    // Adds --format: `plain` (the default) or json; parse() refuses any other. `description`
    // replaces the usual help line.
    void offerFormat(const QString& plain, const QString& description = QString());
    // Whether --format json was asked.
    bool json() const { return format_ && parser_.value(*format_) == QLatin1String("json"); }
    // What follows the first "--", joined by blanks; null when there is no "--".
    const QString& afterDashes() const { return afterDashes_; }

    bool verbose() const { return parser_.isSet(verbose_); }
    // The settings file of --data-dir or the folder chosen for it, as the windows read it, with the
    // passwords it holds empty taken from the keyring.
    StoredSettings readStoredSettings();
    // Under cron there is no session bus: a password the settings file leaves to the keyring is
    // then unknown, and a log-in without it would only be refused. Gives the text that stops the
    // command when a password it needs is so unknown; empty otherwise.
    QString unknownPasswordText(bool smtpNeeded, bool pop3Needed) const;
    // The OAuth access tokens of the run, the refresh tokens from the desktop's keyring.
    AccessTokens& accessTokens();
    // The text that stops the command when a server's OAuth sign-in lacks a setting it needs
    // (its exit status is 78); empty otherwise.
    static QString incompleteSignInText(const SignInSettings& signIn, const QString& protocol);
    // Nothing on standard error on success (with --quiet).
    bool quiet() const { return quietOffered_ && parser_.isSet(quiet_); }

private:
    QCommandLineParser parser_;
    QCommandLineOption dataDir_;
    QCommandLineOption verbose_;
    QCommandLineOption quiet_;
    bool quietOffered_ = false;
    std::optional<QCommandLineOption> format_;
    QString plainFormat_;
    UnknownPasswords unknownPasswords_;
    std::unique_ptr<Keyring> keyring_;
    std::unique_ptr<AccessTokens> accessTokens_;
    QString afterDashes_;
};

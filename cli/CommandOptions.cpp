/*
 * Gives the sub-commands their common options, settings and access tokens. A command constructs
 * the object, offers the optional switches it supports, and then calls parse, which either ends
 * the run with an exit status or selects the data folder. Only after that may it read the stored
 * settings, because their path depends on that folder. Reading them also records which passwords
 * could not be had, and unknownPasswordText later turns that into a message.
 */
#include "cli/CommandOptions.h"

#include <sysexits.h>

#include <chrono>
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/SecretServiceKeyring.h"
#include "core/StoredPasswords.h"
#include "mail/AccessTokens.h"

namespace {

// A command has no window to hold: it may wait for the keyring's unlock prompt.
constexpr std::chrono::seconds kKeyringPatience(30);

}  // namespace

CommandOptions::CommandOptions(const QString& command, const QString& description)
    : dataDir_(QStringLiteral("data-dir"),
               QStringLiteral("Read the settings and data files in DIR instead of the folder "
                              "chosen for them (see the manual page)."),
               QStringLiteral("DIR")),
      verbose_(QStringLiteral("verbose"), QStringLiteral("Write the steps on standard error.")),
      quiet_(QStringLiteral("quiet"),
             QStringLiteral("Write nothing on standard error unless something fails.")) {
    // quiet_ is built above but not registered here; it stays unknown to the parser until
    // offerQuiet is called.
    parser_.setApplicationDescription(description + QStringLiteral("\n\n") + exitStatusTable());
    parser_.addHelpOption();
    parser_.addOption(dataDir_);
    parser_.addOption(verbose_);
    parser_.addPositionalArgument(command, QString(), command);
}

// keyring_ and accessTokens_ are unique pointers, whose deletion needs the complete types; both
// are included here.
CommandOptions::~CommandOptions() = default;

// Returns an exit status when the command should stop, or nullopt to go on. The command's name has
// to be at index 1, ahead of any "--". From "velkin send --verbose -- two words" the parser sees
// "velkin --verbose", and afterDashes_ becomes "two words".
std::optional<int> CommandOptions::parse(const QStringList& arguments) {
    QStringList before = arguments;
    const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
    if (dashes >= 0) {
        before = arguments.mid(0, dashes);
        afterDashes_ = arguments.mid(dashes + 1).join(QLatin1Char(' '));
    }
    // The sub-command's name is not one of its own arguments.
    before.removeAt(1);
    // parse() only reports a failure, whereas QCommandLineParser's process() would print and exit
    // by itself, taking the exit status out of our hands.
    if (!parser_.parse(before)) {
        printError(parser_.errorText());
        return EX_USAGE;
    }
    if (quiet() && parser_.isSet(verbose_)) {
        printError(QStringLiteral("--quiet and --verbose exclude each other."));
        return EX_USAGE;
    }
    // Comes before the format test, so --help is answered even beside an unknown format.
    if (parser_.isSet(QStringLiteral("help"))) {
        std::fputs(parser_.helpText().toLocal8Bit().constData(), stdout);
        return EX_OK;
    }
    if (format_) {
        // Without --format on the line, value() gives the default set in offerFormat, which is
        // plainFormat_ and passes the test.
        const QString name = parser_.value(*format_);
        if (name != plainFormat_ && name != QLatin1String("json")) {
            printError(
                QStringLiteral("Unknown format \"%1\": %2 or json.").arg(name, plainFormat_));
            return EX_USAGE;
        }
    }
    // Done last, so a refused line or --help leaves the data folder as it was.
    paths::setDataDir(parser_.value(dataDir_));
    return std::nullopt;
}

// Call before parse, which refuses options the parser has not been given.
void CommandOptions::offerQuiet() {
    parser_.addOption(quiet_);
    quietOffered_ = true;
}

// Call before parse as well. The plain name is both the default and, next to "json", the only
// value accepted.
void CommandOptions::offerFormat(const QString& plain, const QString& description) {
    plainFormat_ = plain;
    format_.emplace(QStringLiteral("format"),
                    description.isEmpty() ? QStringLiteral("%1 (the default) or json.").arg(plain)
                                          : description,
                    QStringLiteral("FORMAT"), plain);
    parser_.addOption(*format_);
}

StoredSettings CommandOptions::readStoredSettings() {
    // Made current first, since the read below and later messages ask paths for the current
    // settings file.
    paths::setCurrentSettingsFile(paths::settingsFilePath());
    StoredSettings settings = readSettings(ProfileFile(paths::currentSettingsFile()));
    // The windows keep the passwords in the desktop's keyring when one answers, and the file
    // then holds them empty.
    SecretServiceKeyring keyring(kKeyringPatience);
    // Kept for unknownPasswordText, which can tell nothing until the settings have been read.
    unknownPasswords_ = fetchPasswordsNow(keyring, settings.mail);
    return settings;
}

// Made on first use, so a command without OAuth never sets it up. The keyring comes first because
// the tokens are built on it, and the reference is good only as long as this object lives.
AccessTokens& CommandOptions::accessTokens() {
    if (!accessTokens_) {
        keyring_ = std::make_unique<SecretServiceKeyring>(kKeyringPatience);
        accessTokens_ = std::make_unique<AccessTokens>(*keyring_);
    }
    return *accessTokens_;
}

QString CommandOptions::incompleteSignInText(const SignInSettings& signIn,
                                             const QString& protocol) {
    // Empty means the sign-in is complete, so a caller can use the result as its test.
    const QString missing = signIn.missing();
    if (missing.isEmpty()) return {};
    return QStringLiteral("The %1 server logs in with OAuth, but %2 (%3); see velkin auth login.")
        .arg(protocol, missing, paths::currentSettingsFile());
}

QString CommandOptions::unknownPasswordText(bool smtpNeeded, bool pop3Needed) const {
    // Names one protocol at most, SMTP first: with both needed and both unknown, the text speaks
    // of SMTP. A password the command does not need is passed over, and an empty result means
    // nothing stands in the way.
    const char* protocol = smtpNeeded && unknownPasswords_.smtp   ? "SMTP"
                           : pop3Needed && unknownPasswords_.pop3 ? "POP3"
                                                                  : nullptr;
    if (!protocol) return QString();
    // Without a session bus no keyring can be asked at all, as under cron, so that cause is told
    // apart from a keyring that stays silent.
    const QString why = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                            ? QStringLiteral(
                                  "there is no session bus (DBUS_SESSION_BUS_ADDRESS "
                                  "is not set)")
                            : QStringLiteral("it did not answer");
    return QStringLiteral(
               "The %1 password is not in %2, so it is kept in the desktop's keyring, "
               "which cannot be reached: %3. Nothing was done.")
        .arg(QLatin1String(protocol), paths::currentSettingsFile(), why);
}

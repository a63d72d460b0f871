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

CommandOptions::CommandOptions(const QString& command, const QString& description)
    : dataDir_(QStringLiteral("data-dir"),
               QStringLiteral("Read the settings and data files in DIR instead of the folder "
                              "chosen for them (see the manual page)."),
               QStringLiteral("DIR")),
      verbose_(QStringLiteral("verbose"), QStringLiteral("Write the steps on standard error.")),
      quiet_(QStringLiteral("quiet"),
             QStringLiteral("Write nothing on standard error unless something fails.")) {
    parser_.setApplicationDescription(description + QStringLiteral("\n\n") + exitStatusTable());
    parser_.addHelpOption();
    parser_.addOption(dataDir_);
    parser_.addOption(verbose_);
    parser_.addPositionalArgument(command, QString(), command);
}

std::optional<int> CommandOptions::parse(const QStringList& arguments) {
    QStringList before = arguments;
    const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
    if (dashes >= 0) {
        before = arguments.mid(0, dashes);
        afterDashes_ = arguments.mid(dashes + 1).join(QLatin1Char(' '));
    }
    // The sub-command's name is not one of its own arguments.
    before.removeAt(1);
    if (!parser_.parse(before)) {
        printError(parser_.errorText());
        return EX_USAGE;
    }
    if (quiet() && parser_.isSet(verbose_)) {
        printError(QStringLiteral("--quiet and --verbose exclude each other."));
        return EX_USAGE;
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        std::fputs(parser_.helpText().toLocal8Bit().constData(), stdout);
        return EX_OK;
    }
    paths::setDataDir(parser_.value(dataDir_));
    return std::nullopt;
}

void CommandOptions::offerQuiet() {
    parser_.addOption(quiet_);
    quietOffered_ = true;
}

StoredSettings CommandOptions::readStoredSettings() {
    paths::setCurrentSettingsFile(paths::settingsFilePath());
    StoredSettings settings = readSettings(ProfileFile(paths::currentSettingsFile()));
    // The windows keep the passwords in the desktop's keyring when one answers, and the file
    // then holds them empty. A command has no window to hold: it may wait for the unlock prompt.
    SecretServiceKeyring keyring(std::chrono::seconds(30));
    unknownPasswords_ = fetchPasswordsNow(keyring, settings.mail);
    return settings;
}

QString CommandOptions::unknownPasswordText(bool smtpNeeded, bool pop3Needed) const {
    const char* protocol = smtpNeeded && unknownPasswords_.smtp   ? "SMTP"
                           : pop3Needed && unknownPasswords_.pop3 ? "POP3"
                                                                  : nullptr;
    if (!protocol) return QString();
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

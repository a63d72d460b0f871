/*
 * Runs the setup command: it checks the one address given, searches for its mail servers, stores
 * the result if asked, and prints a report as text or JSON. The settings file is written before
 * the report is made, because the report names the file. The exit status tells whether the search
 * was complete, whatever was written.
 */
#include "cli/SetupCommand.h"

#include <sysexits.h>

#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/SetupReport.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "mail/ServerDiscovery.h"

namespace {

// The sender address and what was found go into the file; every other key and line stays as
// it is, the passwords included (whether the file or the keyring holds them).
QString apply(const DiscoveredSetup& setup) {
    // The current settings file is chosen first, since the next line opens whichever one is
    // current.
    paths::setCurrentSettingsFile(paths::settingsFilePath());
    ProfileFile file(paths::currentSettingsFile());
    // Kept unchanged beside `after`: writeChangedSettings gets both, and the difference between
    // them decides what is written.
    const StoredSettings before = readSettings(file);
    StoredSettings after = before;
    after.mail = withDiscoveredServers(before.mail, setup);
    writeChangedSettings(file, before, after);
    return file.path();
}

}  // namespace

int runSetup(const QStringList& arguments) {
    return runSetup(arguments, DiscoveryNetwork{}, DiscoveryTimes{});
}

int runSetup(const QStringList& arguments, const DiscoveryNetwork& network,
             const DiscoveryTimes& times) {
    // The cast cuts a search limit to whole seconds for the help text: 12'500 ms would read as 12.
    CommandOptions options(
        QStringLiteral("setup"),
        QStringLiteral("velkin setup ADDRESS: finds the SMTP and POP3 servers of an address, in "
                       "this order: the provider's autoconfig file over https, the DNS SRV "
                       "records, a connection to the usual names (smtp., mail., pop., pop3.), "
                       "and last the autoconfig file over plain http, trusted for host names "
                       "and ports within the address's domain that answer over TLS. Nothing is "
                       "sent to a server beyond its greeting and capabilities; never a "
                       "password. The search ends within %1 seconds. Exit status 0 when both "
                       "servers were found, 69 when one or both were not.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(times.whole).count()));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption applyOption(
        QStringLiteral("apply"),
        QStringLiteral("Write the address and what was found (server fields, user names, the "
                       "SMTP access mode) into the settings file, keeping everything else."));
    options.offerFormat(QStringLiteral("text"));
    parser.addOption(applyOption);
    parser.addPositionalArgument(QStringLiteral("ADDRESS"),
                                 QStringLiteral("The e-mail address to set up."));
    // A value means that parsing has already settled the run, so it becomes the exit status and no
    // search starts.
    if (const std::optional<int> ended = options.parse(arguments)) return *ended;
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("setup takes one address; see velkin setup --help."));
        return EX_USAGE;
    }
    const QString address = parser.positionalArguments().constFirst();
    const QString domain = addressDomain(address);
    if (domain.isEmpty()) {
        printError(unusableAddressText(address));
        return EX_DATAERR;
    }
    // Goes out through printError, so that printLine carries the report alone and its JSON stays
    // readable for tools.
    if (options.verbose()) printError(QStringLiteral("Looking for the servers of %1").arg(domain));

    const DiscoveredSetup setup = discoverServers(address, network, times);
    QString writtenTo;
    // One server found is enough to write; with nothing found the file is left alone and writtenTo
    // stays empty, which the report takes as not written.
    if (parser.isSet(applyOption) && !setup.nothingFound()) {
        try {
            writtenTo = apply(setup);
        } catch (const ProfileWriteError& error) {
            // Ends the command before the report, so a failed write prints the error and not the
            // servers found.
            printError(error.text());
            return EX_CANTCREAT;
        }
    }
    printLine(options.json() ? setupReportJson(setup, writtenTo)
                             : setupReportText(setup, writtenTo));
    // With only the SMTP server found, --apply still writes it and the report is printed, but the
    // status is 69.
    return setup.complete() ? EX_OK : EX_UNAVAILABLE;
}

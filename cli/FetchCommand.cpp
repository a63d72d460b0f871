/*
 * Runs one retrieval from the POP3 mailbox of the stored settings and prints what came. The line
 * is parsed first, then the settings are checked for a server, a usable password and a full OAuth
 * sign-in; a lack ends the run before the retrieval starts. retrieveRememberingTls() then works
 * through the request and hands velkins and list entries to a ConsoleDesk. The velkins go to
 * standard output, the entries to the received list file with --merge, and status and errors to
 * standard error, so the output can be piped.
 */
#include "cli/FetchCommand.h"

#include <sysexits.h>

#include <QDateTime>

#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/ConsoleDesk.h"
#include "cli/ExitCodes.h"
#include "cli/FetchedVelkins.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "mail/ServerAddress.h"
#include "receiving/AccountSeenIds.h"
#include "receiving/SharedReceivedList.h"

namespace {

// The received list file with the new entries added as the desk adds them. Gives the failure's
// text, empty on success.
QString mergeIntoReceivedList(const QStringList& entries) {
    const QString path =
        paths::dataFilePath(paths::currentSettingsFile(), appinfo::kReceivedListFileName);
    try {
        addToReceivedListFile(path, entries);
    } catch (const DataFileWriteError& error) {
        // A failed write is told with the path and the fault; other data file errors bring their
        // own text.
        return QStringLiteral("Cannot write %1: %2").arg(path, error.fault());
    } catch (const DataFileError& error) {
        return error.text() + QStringLiteral("; the list is left as it is.");
    }
    return {};
}

}  // namespace

int runFetch(const QStringList& arguments) {
    CommandOptions options(
        QStringLiteral("fetch"),
        QStringLiteral("velkin fetch: reads the velkins of the POP3 mailbox of the settings that "
                       "were not met before (all of them with --all), one a line (date, sender, "
                       "address, text, tab-separated) or as JSON; the status line goes to "
                       "standard error (none with --quiet)."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption deleteKept(QStringLiteral("delete"),
                                        QStringLiteral("Delete the velkins on the server."));
    const QCommandLineOption merge(
        QStringLiteral("merge"),
        QStringLiteral("Add them to the received list file too, as the reception desk does."));
    const QCommandLineOption all(
        QStringLiteral("all"),
        QStringLiteral("Read every message and print every velkin on the server, not only those "
                       "met for the first time."));
    // Every option has to be added before parse(), because the parser reports one it does not know
    // as an error.
    parser.addOption(deleteKept);
    options.offerFormat(QStringLiteral("tsv"));
    parser.addOptions({merge, all});
    options.offerQuiet();
    if (const std::optional<int> ended = options.parse(arguments)) return *ended;
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("fetch takes no argument; see velkin fetch --help."));
        return EX_USAGE;
    }

    const MailSettings mail = options.readStoredSettings().mail;
    if (mail.pop3Server.isEmpty()) {
        printError(QStringLiteral("The settings name no POP3 server (%1).")
                       .arg(paths::currentSettingsFile()));
        return EX_CONFIG;
    }
    const bool oauth = mail.pop3SignIn.usesOAuth();
    // OAuth signs in with a token instead of the stored password, so an unknown password stops the
    // run only without OAuth. SMTP plays no part in a fetch, hence the false.
    if (const QString unknown = options.unknownPasswordText(false, !oauth); !unknown.isEmpty()) {
        printError(unknown);
        return EX_UNAVAILABLE;
    }
    // The text is worked out in either case but counts only when OAuth is in use.
    if (const QString incomplete =
            CommandOptions::incompleteSignInText(mail.pop3SignIn, QStringLiteral("POP3"));
        oauth && !incomplete.isEmpty()) {
        printError(incomplete);
        return EX_CONFIG;
    }
    RetrievalRequest request;
    request.settings = {mail.pop3Server, mail.pop3User, mail.pop3Password};
    request.signIn = mail.pop3SignIn;
    // The tokens belong to options, which is declared before the request and so outlives the
    // pointer.
    request.tokens = &options.accessTokens();
    const bool deleting = parser.isSet(deleteKept);
    request.deleteKept = [deleting] { return deleting; };
    // Read once and used for the request and for the printed dates, so that both rest on the same
    // offset; 7200 is printed as +02:00.
    request.localUtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    // Written by the worker, read once it has ended.
    QString idsNotKept;
    // With --all the seen ids are not looked up, and knownIds keeps the value the request was made
    // with.
    if (!parser.isSet(all)) {
        const AccountSeenIds seen = seenIdsOfAccount(
            paths::dataFilePath(paths::currentSettingsFile(), appinfo::kSeenIdsFileName),
            {serverEndpoint(mail.pop3Server, MailProtocol::Pop3), mail.pop3User},
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")),
            [&idsNotKept](const QString& failure) { idsNotKept = failure; });
        if (!seen.notice.isNull()) printError(seen.notice);
        request.knownIds = seen.known;
    }

    // Held to what the windows learnt of the server's TLS, but never asks to trust anything or
    // to log in in the clear.
    TlsMemory memory = settingsFileTlsMemory(paths::currentSettingsFile());
    memory.trustCertificate = nullptr;
    memory.allowClearLogIn = nullptr;
    ConsoleDesk desk(options.verbose());
    try {
        Pop3Session session;
        const RetrievalOutcome outcome = retrieveRememberingTls(
            session, request, desk, memory, [](const QString&) { return false; });
        // --quiet drops only this status; the two notices after it are printed all the same.
        if (!options.quiet()) printError(outcome.status);
        if (!outcome.notRemembered.isNull()) printError(outcome.notRemembered);
        if (!idsNotKept.isNull()) printError(idsNotKept);
    } catch (const MailError& error) {
        // Nothing has gone to standard output yet, so a script gets the exit status and no
        // half-filled result. A server line starting with "-ERR", for one, gives EX_NOPERM when
        // the failure is of no more special kind.
        printError(error.text());
        return exitCodeOf(error);
    }
    const QList<HeaderFields>& velkins = desk.velkins();
    // Without velkins the TSV form prints nothing, not even a blank line, while JSON still prints
    // an empty array that a reader can parse.
    if (!velkins.isEmpty() || options.json())
        printLine(options.json() ? fetchedAsJson(velkins, request.localUtcOffsetSeconds)
                                 : fetchedAsTsv(velkins, request.localUtcOffsetSeconds));
    // Comes after the printing, so the velkins are on standard output even when the list file
    // cannot be written and the status is EX_CANTCREAT.
    if (parser.isSet(merge)) {
        if (const QString failure = mergeIntoReceivedList(desk.entries()); !failure.isEmpty()) {
            printError(failure);
            return EX_CANTCREAT;
        }
    }
    return EX_OK;
}

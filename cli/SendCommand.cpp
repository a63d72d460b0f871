/*
 * Sends one velkin from the command line, to a single address or to a list. The line is parsed
 * first, then the text is fetched, the stored settings are checked for what the chosen log-in
 * needs, and text, groups and addresses are tested; a failure in these steps ends the run before
 * transmitVelkin() is called. Its outcome is then turned into output: replies as JSON on standard
 * output, failures and refused recipients on standard error, and an exit status for the script.
 */
#include "cli/SendCommand.h"

#include <sysexits.h>

#include <QLocale>
#include <iostream>
#include <string>
#include <tuple>

#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/RecipientsJson.h"
#include "core/AppInfo.h"
#include "core/GroupsFile.h"
#include "core/Paths.h"
#include "sending/RecipientsReport.h"
#include "sending/SendingRules.h"
#include "sending/VelkinTransmission.h"

namespace {

// A refusal before anything is sent, with the text the user sees.
struct Refusal {
    int status;
    QString text;
};

// Appends the addresses of each named group to recipients, in the order of the names and without
// removing duplicates. Gives nullopt on success. After a refusal the list may already hold the
// groups found before, so the caller must not go on with it.
std::optional<Refusal> readGroups(const QStringList& names, QStringList& recipients) {
    if (names.isEmpty()) return std::nullopt;
    // A missing groups file holds no group: each name is then refused below. A file read in
    // part could miss the very group asked for, so it is refused as a whole.
    QList<TextNode> groups;
    try {
        groups = readGroupsFile(
                     paths::dataFilePath(paths::currentSettingsFile(), appinfo::kGroupsFileName))
                     .whole();
    } catch (const DataFileError& error) {
        return Refusal{EX_DATAERR, error.text() + QStringLiteral("; nothing was sent.")};
    }
    for (const QString& name : names) {
        const std::optional<QStringList> addresses = groupAddresses(groups, name);
        if (!addresses)
            return Refusal{EX_DATAERR, QStringLiteral("No group named \"%1\".").arg(name)};
        recipients << *addresses;
    }
    return std::nullopt;
}

// The size is counted in UTF-16 units, so an emoji such as a smiling face counts as two. A text of
// exactly kVelkinTextLimit passes.
std::optional<Refusal> checkText(const QString& text) {
    if (text.isEmpty()) return Refusal{EX_DATAERR, QStringLiteral("The velkin's text is empty.")};
    if (text.size() > kVelkinTextLimit)
        return Refusal{EX_DATAERR, QStringLiteral("The velkin's text has %1 characters; it may "
                                                  "have %2 at most. Nothing was sent.")
                                       .arg(text.size())
                                       .arg(kVelkinTextLimit)};
    return std::nullopt;
}

// Names the first address that fails. An empty list passes; whether a list can be sent at all is
// decided later by listSendCanStart().
std::optional<Refusal> checkAddresses(const QStringList& addresses) {
    for (const QString& address : addresses)
        if (!addressTestPasses(address))
            return Refusal{EX_DATAERR,
                           QStringLiteral("\"%1\" is not an e-mail address.").arg(address)};
    return std::nullopt;
}

// The first line of standard input, without its line end.
QString readInputLine() {
    // getline() takes off the '\n' but leaves the '\r' of a Windows line end, which is dropped
    // next. Input that is already at its end gives an empty text.
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

}  // namespace

int runSend(const QStringList& arguments) {
    CommandOptions options(
        QStringLiteral("send"),
        QStringLiteral("velkin send: sends one velkin, to one address or as one message to a list "
                       "(several addresses, or groups of the groups file).\n"
                       "The text follows \"--\": trimmed, at most 100 characters; \"-- -\" "
                       "reads it from standard input (one line).\n"
                       "Nothing is written on success. When the server refuses recipients, "
                       "each is named on standard error with its line and the exit status is "
                       "67; nothing is sent unless --partial."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption urgent(QStringLiteral("urgent"), QStringLiteral("Mark it urgent."));
    const QCommandLineOption bcc(QStringLiteral("bcc"),
                                 QStringLiteral("Hide the recipients of a list (BCC)."));
    const QCommandLineOption noSignature(QStringLiteral("no-signature"),
                                         QStringLiteral("Leave out the signature line."));
    const QCommandLineOption group(QStringLiteral("group"),
                                   QStringLiteral("Add the addresses of the group NAME."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption partial(
        QStringLiteral("partial"),
        QStringLiteral("When the server refuses some recipients, send to the accepted ones all "
                       "the same (the exit status is 67 still)."));
    parser.addOptions({urgent, bcc, noSignature, group, partial});
    options.offerFormat(QStringLiteral("text"),
                        QStringLiteral("text (the default) or json: the server's reply to each "
                                       "recipient as a JSON array on standard output."));
    options.offerQuiet();
    parser.addPositionalArgument(QStringLiteral("ADDRESS..."), QStringLiteral("The recipients."));
    parser.addPositionalArgument(QStringLiteral("-- TEXT"), QStringLiteral("The velkin's text."));
    if (const std::optional<int> ended = options.parse(arguments)) return *ended;

    // Tests for null rather than empty, because null stands for a missing "--". An empty text is
    // left for checkText() to refuse, with EX_DATAERR instead of EX_USAGE.
    if (options.afterDashes().isNull()) {
        printError(QStringLiteral("The text must follow \"--\"; see velkin send --help."));
        return EX_USAGE;
    }
    const QStringList typed = parser.positionalArguments();
    const QStringList groups = parser.values(group);
    // Either kind of recipient is enough: a line with only --group is accepted here, though its
    // groups have not been read yet.
    if (typed.isEmpty() && groups.isEmpty()) {
        printError(QStringLiteral("No recipient; see velkin send --help."));
        return EX_USAGE;
    }

    // Standard input is read only after the usage checks, so a wrong line is reported without
    // waiting for input.
    const QString text =
        options.afterDashes() == QLatin1String("-") ? readInputLine() : options.afterDashes();

    const StoredSettings settings = options.readStoredSettings();
    if (!settings.mail.complete()) {
        printError(QStringLiteral("The settings lack the sender address or the SMTP server (%1).")
                       .arg(paths::currentSettingsFile()));
        return EX_CONFIG;
    }
    const SmtpAccess access = SmtpAccess(settings.mail.smtpAccess);
    // At most one of the two log-ins is true; with any other access both are false, and neither a
    // password nor a sign-in is asked for below.
    const bool smtpLogIn = access == SmtpAccess::Login;
    const bool pop3LogIn = access == SmtpAccess::Pop3First;
    const bool smtpOAuth = smtpLogIn && settings.mail.smtpSignIn.usesOAuth();
    const bool pop3OAuth = pop3LogIn && settings.mail.pop3SignIn.usesOAuth();
    // A password is needed only for a log-in that takes place and does not use OAuth. With
    // Pop3First and OAuth for POP3, both arguments are false and an unknown password does not stop
    // the send.
    if (const QString unknown =
            options.unknownPasswordText(smtpLogIn && !smtpOAuth, pop3LogIn && !pop3OAuth);
        !unknown.isEmpty()) {
        printError(unknown);
        return EX_UNAVAILABLE;
    }
    // Both protocols go through the same test, but a text counts only where its oauth flag is set,
    // so settings left incomplete for an unused sign-in do no harm.
    for (const auto& [oauth, signIn, protocol] :
         {std::tuple{smtpOAuth, settings.mail.smtpSignIn, QStringLiteral("SMTP")},
          std::tuple{pop3OAuth, settings.mail.pop3SignIn, QStringLiteral("POP3")}}) {
        if (const QString incomplete = CommandOptions::incompleteSignInText(signIn, protocol);
            oauth && !incomplete.isEmpty()) {
            printError(incomplete);
            return EX_CONFIG;
        }
    }

    SendValues values;
    // Done before checkText(), so the limit is held against the text as it will be sent and not as
    // it was typed.
    values.text = trimControls(text);
    values.urgent = parser.isSet(urgent);
    values.hideRecipients = parser.isSet(bcc);
    values.hideSig = parser.isSet(noSignature);
    takeMailSettings(settings.mail, values);
    // Typed addresses join the list once each, groups as they stand, as in the composer.
    QStringList recipients = typed;
    // Has to come before readGroups() adds to the list; afterwards it would also remove the
    // duplicates that groups bring in.
    recipients.removeDuplicates();
    // Each check runs only when the one before it passed, so the user sees the first refusal
    // alone. The groups are read before the addresses are checked, so that the addresses they add
    // are tested too.
    std::optional<Refusal> refusal = checkText(values.text);
    if (!refusal) refusal = readGroups(groups, recipients);
    if (!refusal) refusal = checkAddresses(recipients);
    if (refusal) {
        printError(refusal->text);
        return refusal->status;
    }

    // Decided by what was typed, not by the list that results: the same address typed twice is a
    // list send with one recipient, and one address with a group is a list send even when the
    // group is empty.
    const SendKind kind =
        typed.size() == 1 && groups.isEmpty() ? SendKind::OneAddress : SendKind::List;
    // Only the field that belongs to the kind is filled; the other keeps its initial value.
    if (kind == SendKind::OneAddress)
        values.address = typed.first();
    else
        values.recipients = recipients;

    // A list of groups without an address sends nothing, as the composer's list send does.
    if (kind == SendKind::List && !listSendCanStart(values)) return EX_OK;

    // Carries what the transmission takes from its surroundings: the header language, the TLS
    // memory and the tokens, which stay owned by options.
    SendEnvironment environment;
    environment.language = headerLanguageOf(QLocale::system().name());
    // Held to what the windows learnt of the servers' TLS, but never asks to trust anything or
    // to log in in the clear.
    environment.tls = settingsFileTlsMemory(paths::currentSettingsFile());
    environment.tls.trustCertificate = nullptr;
    environment.tls.allowClearLogIn = nullptr;
    environment.tokens = &options.accessTokens();
    const bool verbose = options.verbose();
    TransmissionReports reports;
    // Set before the two direct calls below, which would otherwise have nothing to run. Blank
    // steps are dropped, and without --verbose nothing is printed.
    reports.step = [verbose](const QString& text) {
        if (verbose && !text.trimmed().isEmpty()) printError(text.trimmed());
    };
    reports.step(appinfo::kTitle);
    reports.step(preparationStepText(kind));
    // RefusedRecipients carries the choice made with --partial: without it a refused recipient
    // stops the send, with it the accepted ones are still served.
    const TransmissionOutcome outcome =
        transmitVelkin(kind, values, false, reports, environment,
                       parser.isSet(partial) ? RefusedRecipients::SendToTheOthers
                                             : RefusedRecipients::StopTheSend);
    // Printed before the failure is looked at, so a script gets the replies of a send that failed
    // as well. When there are no replies, nothing is printed, not even an empty array.
    if (options.json() && !outcome.recipients.isEmpty())
        printLine(recipientsAsJson(outcome.recipients));
    if (outcome.failure) {
        printError(outcome.failure->text());
        // For a failure of no more special kind the server's line decides: "451 ..." gives
        // EX_TEMPFAIL, "535 ..." gives EX_NOPERM and "550 ..." gives EX_NOUSER.
        return exitCodeOf(*outcome.failure);
    }
    // Only a notice: it goes to standard error but leaves the exit status alone.
    if (!outcome.notRemembered.isEmpty()) printError(outcome.notRemembered);
    // Reached only without a failure, so the message has gone out although some recipients were
    // refused. They are listed under a heading, one line each, and the status is taken from a
    // RecipientsRefused built for the purpose.
    if (anyRefused(outcome.recipients)) {
        printError(sentToSomeHeading(outcome.recipients) + QStringLiteral(":\n") +
                   refusedRecipientLines(outcome.recipients).join(QLatin1Char('\n')));
        // The status a script would have had, had nothing been sent: not all got it.
        return exitCodeOf(RecipientsRefused(outcome.recipients));
    }
    return EX_OK;
}

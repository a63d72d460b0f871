/*
 * Runs whatever the program does without a window: it dispatches sub-commands through one table,
 * prints the version, reports a mistake in the command line, and otherwise shows the help. The
 * same table answers isCommandName, so a name recognised there can also be run. The usage text
 * serves both the mistake message and the full help, and the exit-status table is shared with the
 * help of the sub-commands.
 */
#include "cli/CommandLine.h"

#include <sysexits.h>

#include "cli/AuthCommand.h"
#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "cli/FetchCommand.h"
#include "cli/ProgramStart.h"
#include "cli/SendCommand.h"
#include "cli/SetupCommand.h"
#include "core/Paths.h"

namespace {

QString programUsage() {
    return QStringLiteral(
        "Usage: velkin [--data-dir DIR] [mailto:LINK]\n"
        "       velkin [--data-dir DIR] send|fetch|check|setup [options]   (each with its own "
        "--help)\n"
        "       velkin [--data-dir DIR] auth login|status|logout [options]\n"
        "       velkin --help | --help-all | --version");
}

// A command gets the whole argument list, with the program at index 0 and its own name at index 1,
// and returns the exit status of the process.
struct SubCommand {
    const char* name;
    int (*run)(const QStringList& arguments);
};

// A new command needs a row here and, by hand, its lines in programUsage and programHelp, which
// are not built from this table.
constexpr SubCommand kSubCommands[] = {
    {"send", runSend},
    {"fetch", runFetch},
    {"check", runCheck},
    {"setup", runSetup},
    {"auth", runAuth},
};

}  // namespace

// The match is exact and case-sensitive: "send" is a command, "Send" is not.
bool isCommandName(const QString& argument) {
    for (const SubCommand& command : kSubCommands)
        if (argument == QLatin1String(command.name)) return true;
    return false;
}

int runWithoutWindows(const ProgramStart& start) {
    switch (start.kind) {
        case StartKind::Command:
            // value(1) gives an empty string when the list is too short, where at(1) would be out
            // of range; the empty string matches no name.
            for (const SubCommand& command : kSubCommands)
                if (start.arguments.value(1) == QLatin1String(command.name))
                    return command.run(start.arguments);
            break;
        case StartKind::Version:
            // The two literals are joined at compile time, so VELKIN_VERSION has to be defined as
            // a quoted string.
            printLine(QStringLiteral("velkin " VELKIN_VERSION));
            return EX_OK;
        case StartKind::Mistake:
            // The reason comes first and the usage below it, both through printError, leaving
            // standard output to real results.
            printError(start.mistake + QLatin1Char('\n') + programUsage());
            return EX_USAGE;
        case StartKind::Help:
        case StartKind::Windows:
        case StartKind::WindowsOptions:
            break;
    }
    // Must come before programHelp, whose last lines print the data folder and the help file: with
    // --data-dir they should show the folder that was chosen.
    paths::setDataDir(start.dataDir);
    printLine(programHelp());
    return EX_OK;
}

QString programHelp() {
    // The arg call belongs to the last literal alone, so a percent sign in the usage or the
    // exit-status table is never taken for a placeholder.
    return programUsage() +
           QStringLiteral(
               "\n\n"
               "Without a command: the composer and the reception desk.\n"
               "  --data-dir DIR  keep the settings and data files in DIR instead of the "
               "folder below\n\n"
               "Commands, run without a window:\n"
               "  send    send one velkin to an address, a list or groups (\"-- -\": the text "
               "from standard input)\n"
               "  fetch   read the velkins of the POP3 mailbox\n"
               "  --quiet on send and fetch: nothing on standard error unless something "
               "fails\n"
               "  check   report what the SMTP and POP3 servers offer\n"
               "  setup   find the servers of an address (--apply: write them into the "
               "settings)\n"
               "  auth    sign in with OAuth (login), see how each server logs in (status), "
               "forget the sign-in (logout)\n\n") +
           exitStatusTable() +
           QStringLiteral("\n\nSettings and data files: %1\nHelp file: %2")
               .arg(paths::dataFolder(), paths::helpFilePath());
}

// The numbers are those of sysexits.h typed out, for example 64 for EX_USAGE and 78 for EX_CONFIG.
// Nothing ties them to the code, so a command that returns a status for a new reason needs its
// line changed here too.
QString exitStatusTable() {
    return QStringLiteral(
        "Exit status:\n"
        "  0   done; without a command: also handed to the run already open on the data folder\n"
        "  1   without a command: the data folder could not be made\n"
        "  64  usage error\n"
        "  65  a text or address refused before anything was sent\n"
        "  67  a recipient refused by the server\n"
        "  68  server name not found\n"
        "  69  server unreachable, its certificate or secure connection refused, a password or\n"
        "      access token that would go in the clear, a password or OAuth sign-in left to the\n"
        "      keyring, which cannot be reached, or an authorization server that cannot be\n"
        "      reached; setup: a server not found; without a command: no display\n"
        "  73  the received list file could not be written (fetch --merge), or the settings\n"
        "      file (setup --apply)\n"
        "  75  time-out or other temporary failure (a 4xx reply, a token command that did not\n"
        "      finish); without a command: the run open on the data folder did not answer\n"
        "  77  log-in refused (the server's reason for a refused access token follows); an\n"
        "      OAuth sign-in expired or revoked: sign in again with velkin auth login\n"
        "  78  settings missing (no sender or server, or an OAuth sign-in without its issuer,\n"
        "      client id or token command)");
}

#include "cli/CommandLine.h"

#include <sysexits.h>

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
        "       velkin --help | --help-all | --version");
}

struct SubCommand {
    const char* name;
    int (*run)(const QStringList& arguments);
};

constexpr SubCommand kSubCommands[] = {
    {"send", runSend},
    {"fetch", runFetch},
    {"check", runCheck},
    {"setup", runSetup},
};

}  // namespace

bool isCommandName(const QString& argument) {
    for (const SubCommand& command : kSubCommands)
        if (argument == QLatin1String(command.name)) return true;
    return false;
}

int runWithoutWindows(const ProgramStart& start) {
    switch (start.kind) {
        case StartKind::Command:
            for (const SubCommand& command : kSubCommands)
                if (start.arguments.value(1) == QLatin1String(command.name))
                    return command.run(start.arguments);
            break;
        case StartKind::Version:
            printLine(QStringLiteral("velkin " VELKIN_VERSION));
            return EX_OK;
        case StartKind::Mistake:
            printError(start.mistake + QLatin1Char('\n') + programUsage());
            return EX_USAGE;
        case StartKind::Help:
        case StartKind::Windows:
        case StartKind::WindowsOptions:
            break;
    }
    paths::setDataDir(start.dataDir);
    printLine(programHelp());
    return EX_OK;
}

QString programHelp() {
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
               "settings)\n\n") +
           exitStatusTable() +
           QStringLiteral("\n\nSettings and data files: %1\nHelp file: %2")
               .arg(paths::dataFolder(), paths::helpFilePath());
}

QString exitStatusTable() {
    return QStringLiteral(
        "Exit status:\n"
        "  0   done; without a command: also handed to the run already open on the data folder\n"
        "  1   without a command: the data folder could not be made\n"
        "  64  usage error\n"
        "  65  a text or address refused before anything was sent\n"
        "  67  a recipient refused by the server\n"
        "  68  server name not found\n"
        "  69  server unreachable, its certificate or secure connection refused, or a password\n"
        "      left to the keyring, which cannot be reached; setup: a server not found;\n"
        "      without a command: no display\n"
        "  73  the received list file could not be written (fetch --merge), or the settings\n"
        "      file (setup --apply)\n"
        "  75  time-out or other temporary failure (a 4xx reply); without a command: the run\n"
        "      open on the data folder did not answer\n"
        "  77  log-in refused\n"
        "  78  settings missing (no sender or server)");
}

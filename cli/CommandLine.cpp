#include "cli/CommandLine.h"

#include <sysexits.h>

#include <cstring>

#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "cli/FetchCommand.h"
#include "cli/SendCommand.h"
#include "core/Paths.h"

namespace {

struct SubCommand {
    const char* name;
    int (*run)(const QStringList& arguments);
};

constexpr SubCommand kSubCommands[] = {
    {"send", runSend},
    {"fetch", runFetch},
    {"check", runCheck},
};

}  // namespace

bool isSubCommand(const char* argument) {
    for (const SubCommand& command : kSubCommands)
        if (std::strcmp(argument, command.name) == 0) return true;
    for (const char* request : {"--help", "-h", "--version", "-v"})
        if (std::strcmp(argument, request) == 0) return true;
    return false;
}

int runSubCommand(const QStringList& arguments) {
    const QString first = arguments.value(1);
    for (const SubCommand& command : kSubCommands)
        if (first == QLatin1String(command.name)) return command.run(arguments);
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printLine(QStringLiteral("velkin " VELKIN_VERSION));
        return EX_OK;
    }
    printLine(programHelp());
    return EX_OK;
}

QString programHelp() {
    return QStringLiteral(
               "Usage: velkin [--data-dir DIR]\n"
               "       velkin send|fetch|check [options]   (each with its own --help)\n"
               "       velkin --help | --version\n\n"
               "Without a command: the composer and the reception desk.\n"
               "  --data-dir DIR  keep the settings and data files in DIR instead of the "
               "folder below\n\n"
               "Commands, run without a window:\n"
               "  send    send one velkin to an address, a list or groups\n"
               "  fetch   read the velkins of the POP3 mailbox\n"
               "  check   report what the SMTP and POP3 servers offer\n\n") +
           exitStatusTable() +
           QStringLiteral("\n\nSettings and data files: %1\nHelp file: %2")
               .arg(paths::dataFolder(), paths::helpFilePath());
}

QString exitStatusTable() {
    return QStringLiteral(
        "Exit status:\n"
        "  0   done\n"
        "  64  usage error\n"
        "  65  a text or address refused before anything was sent\n"
        "  67  a recipient refused by the server\n"
        "  69  server unreachable, or its certificate refused\n"
        "  75  time-out or other temporary failure (a 4xx reply)\n"
        "  77  log-in refused\n"
        "  78  settings missing (no sender or server)");
}

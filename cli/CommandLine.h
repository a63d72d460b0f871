#pragma once

#include <QStringList>

struct ProgramStart;

// The commands that run without a window: "send", "fetch", "check", "setup".
bool isCommandName(const QString& argument);

// Runs a start other than the windows' (a command, the help, the version, a mistake in the line)
// and gives the exit status. Needs a QCoreApplication.
int runWithoutWindows(const ProgramStart& start);

// The program's own --help: the windows' option and the sub-commands.
QString programHelp();
// The exit-status table shown by every --help.
QString exitStatusTable();

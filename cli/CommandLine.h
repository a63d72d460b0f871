#pragma once

#include <QStringList>

// The sub-commands run without a window: "send", "fetch", "check", and the program's --help and
// --version.
bool isSubCommand(const char* argument);

// Runs the sub-command named by arguments[1] (arguments[0] is the program) and gives the exit
// status. Needs a QCoreApplication.
int runSubCommand(const QStringList& arguments);

// The program's own --help: the windows' option and the sub-commands.
QString programHelp();
// The exit-status table shown by every --help.
QString exitStatusTable();

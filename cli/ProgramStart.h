#pragma once

#include <QString>
#include <QStringList>

// What a run of the program is asked to do, read from its arguments before any application object
// exists, so that nothing but the windows' own start needs a display.
enum class StartKind {
    Windows,         // the composer and the reception desk
    WindowsOptions,  // --help-all: the windows' options, Qt's included
    Command,         // send, fetch, check: `arguments` holds the program, the command, the rest
    Help,            // the program's --help
    Version,         // --version
    Mistake,         // `mistake` says what is wrong with the line
};

struct ProgramStart {
    StartKind kind = StartKind::Windows;
    QStringList arguments;
    QString dataDir;  // the last --data-dir before a command; empty when none
    QString mistake;
};

// A command is found wherever --data-dir stands: what comes before the command's name goes after
// it, where the command reads it. Without a command, only --data-dir, the help and version
// requests, a mailto: link and Qt's own options (-platform NAME, -style NAME, ...) are taken; any
// other argument is a mistake.
ProgramStart readProgramStart(const QStringList& arguments);

// Whether the environment names a desktop's display (DISPLAY, WAYLAND_DISPLAY).
bool aDisplayIsNamed();
// Whether the windows may try to open: a display is named or a platform chosen (QT_QPA_PLATFORM,
// -platform NAME).
bool windowsHaveADisplay(const QStringList& arguments);
// The one line said instead of opening the windows without a display.
QString noDisplayText();

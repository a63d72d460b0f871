/*
 * Sorts the program's arguments in one pass, before any application object exists. The first
 * command name ends the pass, and what stood before it is moved behind it for the command to read.
 * Without a command, the help and version requests are only noted and weighed at the end, while an
 * argument that fits nothing ends the pass as a mistake. The display checks read the environment
 * and use the same option naming as that pass.
 */
#include "cli/ProgramStart.h"

#include <QtGlobal>

#include "cli/CommandLine.h"

namespace {

const QString kDataDir = QStringLiteral("--data-dir");

// The options Qt's application objects take out of the arguments before the windows' own reading;
// each named as Qt reads it, with one dash or two.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("title"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),
    QStringLiteral("session"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("display"),
    QStringLiteral("name"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"),
    QStringLiteral("testability"),
    QStringLiteral("widgetcount"),
    QStringLiteral("sync"),
};
const QStringList kQtOptionsWithEquals = {
    QStringLiteral("style="),
    QStringLiteral("stylesheet="),
    QStringLiteral("qmljsdebugger="),
};

// An option's name without its dashes, one or two as Qt reads its own.
QString qtOptionName(const QString& argument) {
    // "-style" and "--style" both give "style", the form the lists above hold.
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

bool takesValue(const QString& qtOption) {
    return kQtOptionsWithValue.contains(qtOption);
}

bool isQtOption(const QString& qtOption) {
    if (takesValue(qtOption) || kQtFlags.contains(qtOption)) return true;
    // These carry their value in the same argument, so a prefix is enough and no following
    // argument is skipped: "-style=x" matches "style=".
    for (const QString& prefix : kQtOptionsWithEquals)
        if (qtOption.startsWith(prefix)) return true;
    return false;
}

ProgramStart mistake(const QString& text) {
    ProgramStart start;
    start.kind = StartKind::Mistake;
    start.mistake = text;
    return start;
}

}  // namespace

ProgramStart readProgramStart(const QStringList& arguments) {
    ProgramStart start;
    bool help = false;
    bool helpAll = false;
    bool version = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The values of --data-dir and of Qt's options are stepped over below, so a folder named
        // like a command is not taken for one.
        if (isCommandName(argument)) {
            start.kind = StartKind::Command;
            // With "velkin --data-dir /d fetch --all", i is 3: the result is velkin, fetch, then
            // --data-dir and /d from before the name, then --all from after it.
            start.arguments = QStringList{arguments.value(0), argument} + arguments.mid(1, i - 1) +
                              arguments.mid(i + 1);
            return start;
        }
        if (argument == kDataDir) {
            // The reference still points at the option after i has moved on, so the text names the
            // option and not its value.
            if (++i == arguments.size())
                return mistake(QStringLiteral("Missing value after \"%1\".").arg(argument));
            start.dataDir = arguments[i];
        } else if (argument.startsWith(kDataDir + QLatin1Char('='))) {
            start.dataDir = argument.mid(kDataDir.size() + 1);
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else if (argument == QLatin1String("--help-all")) {
            helpAll = true;
        } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            version = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            const QString qtOption = qtOptionName(argument);
            if (!isQtOption(qtOption))
                return mistake(QStringLiteral("Unknown option \"%1\".").arg(argument));
            // i moves on only for an option that takes a value; a flag such as "-sync" leaves the
            // next argument to be read as usual.
            if (takesValue(qtOption) && ++i == arguments.size())
                return mistake(QStringLiteral("Missing value after \"%1\".").arg(argument));
        } else if (!argument.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
            // A mailto: link is the windows' to take; any other word names no command.
            return mistake(QStringLiteral("Unknown command \"%1\".").arg(argument));
        }
    }
    // The order settles a line with several requests: --help-all goes before --help, and --help
    // before --version. With none of them the kind stays Windows.
    if (helpAll)
        start.kind = StartKind::WindowsOptions;
    else if (help)
        start.kind = StartKind::Help;
    else if (version)
        start.kind = StartKind::Version;
    // Handed on whole, Qt's options included, since they were only checked here and not taken out.
    start.arguments = arguments;
    return start;
}

bool aDisplayIsNamed() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A variable that is set but empty counts as not set.
bool windowsHaveADisplay(const QStringList& arguments) {
    if (aDisplayIsNamed() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    // Stops one short of the end, because -platform counts only when a value follows it.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1Char('-')) &&
            qtOptionName(arguments[i]) == QLatin1String("platform"))
            return true;
    return false;
}

QString noDisplayText() {
    return QStringLiteral(
        "The windows need a display, and none was found; the commands work without one (velkin "
        "--help).");
}

#include <sysexits.h>

#include <QApplication>
#include <QCommandLineParser>
#include <cstdlib>

#include "app/Application.h"
#include "app/InstanceChannel.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ProgramStart.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "core/TerminationSignals.h"
#include "ui/HelpViewer.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QtMessageHandler usualMessageHandler = nullptr;

// A display that is named but cannot be opened ends Qt's start with a fatal message: say the
// program's own line instead of aborting.
void reportUnopenedDisplay(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type != QtFatalMsg) return usualMessageHandler(type, context, message);
    printError(noDisplayText());
    std::_Exit(EX_UNAVAILABLE);
}

// --help-all: the windows' option and Qt's own, listed by Qt's parser, which then ends the program.
void listWindowsOptions() {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("data-dir"),
         QStringLiteral("Keep the settings and data files in DIR instead of the folder "
                        "chosen for them (see the manual page)."),
         QStringLiteral("DIR")});
    parser.setApplicationDescription(QStringLiteral("Settings and data files: %1\nHelp file: %2")
                                         .arg(paths::dataFolder(), paths::helpFilePath()));
    parser.process(
        QStringList{QCoreApplication::arguments().value(0), QStringLiteral("--help-all")});
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramStart start = readProgramStart(argumentsOf(argc, argv));
    if (start.kind == StartKind::WindowsOptions) {
        // Qt's options are listed by a windows' application object, which needs no screen here.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (start.kind != StartKind::Windows) {
        QCoreApplication application(argc, argv);
        return runWithoutWindows(start);
    } else if (!windowsHaveADisplay(start.arguments)) {
        printError(noDisplayText());
        return EX_UNAVAILABLE;
    }

    usualMessageHandler = qInstallMessageHandler(reportUnopenedDisplay);
    QApplication qtApp(argc, argv);
    qInstallMessageHandler(usualMessageHandler);
    QApplication::setApplicationName(appinfo::kTitle);
    QGuiApplication::setDesktopFileName(appinfo::kDesktopId);
    // Hiding the composer around a dialog must not end the program: only its close does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Listening before the data folder is made, which scripts take as the sign of a start.
    TerminationSignals terminations;

    paths::setDataDir(start.dataDir);
    if (start.kind == StartKind::WindowsOptions) listWindowsOptions();
    if (!Application::makeDataFolder()) return EXIT_FAILURE;
    // A folder already open in another run: that run takes this start's arguments (a mailto:
    // link) and comes to the front; this one ends without a window.
    InstanceChannel channel(paths::dataFolder());
    if (!channel.hold()) {
        const QString failure = channel.handOver(start.arguments);
        if (failure.isEmpty()) return EX_OK;
        printError(failure);
        return EX_TEMPFAIL;
    }

    F1HelpFilter helpKey;
    qtApp.installEventFilter(&helpKey);

    Application velkin;
    // A kill or a log-out closes the composer as its "&Quit" does, writing every file.
    QObject::connect(&terminations, &TerminationSignals::terminationRequested, velkin.composer(),
                     &ComposerWindow::close);
    QObject::connect(&channel, &InstanceChannel::argumentsReceived, &velkin,
                     &Application::takeStartArguments);
    velkin.takeStartArguments(start.arguments);
    velkin.composer()->show();
    return QApplication::exec();
}

#include <QApplication>
#include <QCommandLineParser>
#include <cstdlib>

#include "app/Application.h"
#include "cli/CommandLine.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "core/TerminationSignals.h"
#include "ui/HelpViewer.h"

namespace {

// A sub-command runs without a display: no window, no QApplication.
int runWithoutWindows(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return runSubCommand(QCoreApplication::arguments());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && isSubCommand(argv[1])) return runWithoutWindows(argc, argv);

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(appinfo::kTitle);
    QGuiApplication::setDesktopFileName(appinfo::kDesktopId);
    // Hiding the composer around a dialog must not end the program: only its close does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Listening before the data folder is made, which scripts take as the sign of a start.
    TerminationSignals terminations;

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep the settings and data files in DIR instead of the folder chosen for "
                       "them (see the manual page)."),
        QStringLiteral("DIR"));
    parser.addOption(dataDir);
    // The folders depend on --data-dir, and --help names them: read it before --help is served.
    parser.parse(qtApp.arguments());
    paths::setDataDir(parser.value(dataDir));
    parser.setApplicationDescription(QStringLiteral("Settings and data files: %1\nHelp file: %2")
                                         .arg(paths::dataFolder(), paths::helpFilePath()));
    parser.process(qtApp);
    if (!Application::makeDataFolder()) return EXIT_FAILURE;

    F1HelpFilter helpKey;
    qtApp.installEventFilter(&helpKey);

    Application velkin;
    // A kill or a log-out closes the composer as its "&Quit" does, writing every file.
    QObject::connect(&terminations, &TerminationSignals::terminationRequested, velkin.composer(),
                     &ComposerWindow::close);
    velkin.composer()->show();
    return QApplication::exec();
}

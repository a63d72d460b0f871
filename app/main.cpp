#include <QApplication>
#include <QCommandLineParser>

#include "app/Application.h"
#include "cli/CommandLine.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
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
    // Hiding the composer around a dialog must not end the program: only its close does.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep the settings and data files in DIR instead of the program's folder."),
        QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(qtApp);
    paths::setDataDir(parser.value(dataDir));

    F1HelpFilter helpKey;
    qtApp.installEventFilter(&helpKey);

    Application velkin;
    velkin.composer()->show();
    return QApplication::exec();
}

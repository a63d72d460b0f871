#include <QApplication>
#include <QCommandLineParser>

#include "app/AppInfo.h"
#include "app/HelpViewer.h"
#include "app/Paths.h"
#include "app/WindowSet.h"
#include "composer/Unit1en.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    parser.process(app);
    paths::setDataDir(parser.value(dataDir));

    F1HelpFilter helpKey;
    app.installEventFilter(&helpKey);

    createWindows();
    Form1en->show();
    const int status = QApplication::exec();
    destroyWindows();
    return status;
}

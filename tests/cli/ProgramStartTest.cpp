/*
 * Starts the program with tables of arguments and checks how it takes each line: as a command, a
 * request for help, a mistake or a start of the windows. Each test hands its rows one by one to
 * expectRow, which makes a temporary folder, fills its path into the row, runs the child and
 * compares the exit status and the stream that should carry the answer. The data folder is named
 * but not made, so finding it afterwards would show that the windows had started.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "cli/ProgramStart.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/QtPrinters.h"

namespace {

// None adds no variable at all, so the rows that expect a missing display need runVelkin not to
// hand on the desktop's own.
enum class Display { None, Offscreen, Unopenable };

struct Row {
    const char* name;
    QStringList arguments;  // "%D" stands for a data folder that does not exist yet
    Display display;
    int status;
    QString expected;  // found in standard output for status 0, else in standard error
};

QStringList environmentFor(Display display) {
    switch (display) {
        case Display::None:
            return {};
        case Display::Offscreen:
            // Qt's offscreen platform lets a window open without a screen, so in these rows
            // nothing but the program's own decision keeps it from doing so.
            return {QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        case Display::Unopenable:
            // A display that is named but where nothing answers.
            return {QStringLiteral("QT_QPA_PLATFORM=xcb"),
                    QStringLiteral("DISPLAY=unix:/nonexistent/velkin-test-display")};
    }
    // Not reached for the three enumerators; it gives the function a return on every path.
    return {};
}

// The assertion inside returns from this function only, so a row that fails there does not stop
// the caller's loop.
void expectRow(const Row& row) {
    SCOPED_TRACE(row.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A name below the temporary folder, because that folder itself already exists and the check
    // at the end needs one that does not.
    const QString dataDir = root.filePath(QStringLiteral("data"));
    QStringList arguments = row.arguments;
    // The mark is replaced inside an argument too, so "--data-dir=%D" becomes
    // "--data-dir=/tmp/x/data" if the temporary folder is /tmp/x.
    arguments.replaceInStrings(QStringLiteral("%D"), dataDir);
    QString expected = row.expected;
    expected.replace(QStringLiteral("%D"), dataDir);

    const VelkinRun run = runVelkin(arguments, environmentFor(row.display));

    EXPECT_EQ(run.exitCode, row.status) << run.err.toStdString();
    EXPECT_TRUE((row.status == 0 ? run.out : run.err).contains(expected))
        << "out: " << run.out.toStdString() << "\nerr: " << run.err.toStdString();
    // The windows make the data folder as they start; nothing here may start them.
    EXPECT_FALSE(QDir(dataDir).exists());
}

// Finding this path together with status 78 shows that the command was recognised and looked for
// its settings in the folder given on the line.
const QString kSettingsMissing = QStringLiteral("(%D/velkin.ini)");

}  // namespace

// Options before the command's name: the command runs, as it does with them after it.
TEST(ProgramStart, TheCommandIsFoundWhereverDataDirStands) {
    // The folder holds no settings file, so a recognised command ends with 78, while a mistake in
    // its own options ends with 64. In the row with a folder named like a command, "send" is the
    // value of --data-dir and the command is fetch, which is why the complaint is about the
    // format.
    const Row rows[] = {
        {"before send",
         {"--data-dir", "%D", "send", "bob@velkin.test", "--", "hi"},
         Display::None,
         78,
         kSettingsMissing},
        {"joined before send",
         {"--data-dir=%D", "send", "bob@velkin.test", "--", "hi"},
         Display::None,
         78,
         kSettingsMissing},
        {"after send",
         {"send", "--data-dir", "%D", "bob@velkin.test", "--", "hi"},
         Display::None,
         78,
         kSettingsMissing},
        {"before fetch", {"--data-dir", "%D", "fetch"}, Display::None, 78, kSettingsMissing},
        {"before check",
         {"--data-dir", "%D", "check", "--format", "json"},
         Display::None,
         78,
         kSettingsMissing},
        {"before send, with a display",
         {"--data-dir", "%D", "send", "bob@velkin.test", "--", "hi"},
         Display::Offscreen,
         78,
         kSettingsMissing},
        {"the command's own mistake",
         {"--data-dir", "%D", "send", "--bogus"},
         Display::None,
         64,
         "bogus"},
        {"a folder named like a command",
         {"--data-dir", "send", "fetch", "--format", "xml"},
         Display::None,
         64,
         "Unknown format \"xml\""},
        {"--help before the command",
         {"--help", "send"},
         Display::None,
         0,
         "velkin send: sends one velkin"},
    };
    for (const Row& row : rows) expectRow(row);
}

// What needs no window is answered on the terminal, with or without a display.
TEST(ProgramStart, HelpAndVersionNeedNoDisplay) {
    // A row looks for one text only, so --help-all is run once for Qt's options and once for the
    // program's.
    const Row rows[] = {
        {"--help names the folder",
         {"--data-dir", "%D", "--help"},
         Display::None,
         0,
         "Settings and data files: %D/"},
        {"-h", {"-h"}, Display::None, 0, "Usage: velkin"},
        {"--version", {"--version"}, Display::None, 0, "velkin 1.0"},
        {"--help-all lists Qt's options", {"--help-all"}, Display::None, 0, "platform"},
        {"--help-all lists the program's", {"--help-all"}, Display::None, 0, "--data-dir"},
        {"--help with a display",
         {"--data-dir", "%D", "--help"},
         Display::Offscreen,
         0,
         "Settings and data files: %D/"},
    };
    for (const Row& row : rows) expectRow(row);
}

// A mistake in the line is reported with the usage and ends there, display or not.
TEST(ProgramStart, AMistakeNeverOpensAWindow) {
    // Qt's own options may be written with one dash, as -style is here, but the program's may not:
    // "-data-dir" is an unknown option. The usage text gets a row of its own, with the same
    // arguments as the first.
    const Row rows[] = {
        {"unknown option", {"--frobnicate"}, Display::None, 64, "Unknown option \"--frobnicate\"."},
        {"usage follows", {"--frobnicate"}, Display::None, 64, "Usage: velkin"},
        {"unknown option, with a display",
         {"--data-dir", "%D", "--frobnicate"},
         Display::Offscreen,
         64,
         "Unknown option \"--frobnicate\"."},
        {"a one-dash spelling of ours",
         {"-data-dir", "%D"},
         Display::Offscreen,
         64,
         "Unknown option \"-data-dir\"."},
        {"a bare --", {"--", "send"}, Display::Offscreen, 64, "Unknown option \"--\"."},
        {"unknown command",
         {"--data-dir", "%D", "sned", "bob@velkin.test"},
         Display::Offscreen,
         64,
         "Unknown command \"sned\"."},
        {"unknown command, no display", {"sned"}, Display::None, 64, "Unknown command \"sned\"."},
        {"--data-dir without its folder",
         {"--data-dir"},
         Display::Offscreen,
         64,
         "Missing value after \"--data-dir\"."},
        {"a Qt option without its value",
         {"-style"},
         Display::Offscreen,
         64,
         "Missing value after \"-style\"."},
    };
    for (const Row& row : rows) expectRow(row);
}

// The windows' start without a display: one line of the program's own, not Qt's abort.
TEST(ProgramStart, TheWindowsWithoutADisplaySaySoInOneLine) {
    // The text comes from the program's own function, so a change of its wording needs no change
    // here.
    const QString oneLine = noDisplayText() + QLatin1Char('\n');
    const Row rows[] = {
        {"no argument", {}, Display::None, 69, oneLine},
        {"the data folder", {"--data-dir", "%D"}, Display::None, 69, oneLine},
        {"a mailto: link", {"mailto:bob@velkin.test?subject=Lunch"}, Display::None, 69, oneLine},
        {"Qt's options",
         {"-style", "fusion", "--reverse", "--data-dir", "%D"},
         Display::None,
         69,
         oneLine},
        {"a display that does not answer", {"--data-dir", "%D"}, Display::Unopenable, 69, oneLine},
    };
    for (const Row& row : rows) expectRow(row);
    // Nothing but that line when no display is named at all.
    const VelkinRun run = runVelkin({});
    // Compared whole, unlike in expectRow, which would accept further lines around the expected
    // one.
    EXPECT_EQ(run.err, oneLine);
    EXPECT_EQ(run.out, QString());
}

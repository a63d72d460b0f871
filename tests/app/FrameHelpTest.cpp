/*
 * Follows F1 from the focused widget to the topic number asked for, and from there to the viewer
 * that shows the topic. The fixture tests send keys and clicks to widgets and read the requested
 * numbers from the fake platform. The viewer tests drive HelpViewer directly and look at its
 * window or at the messages it causes. One test holds the help file against the contexts set on
 * the widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <vector>

#include "composer/ComposerWindow.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/HelpViewer.h"
#include "ui/Look.h"

namespace {

// Needs VELKIN_SOURCE_DIR in the environment; when unset, the path shrinks to /app/Velkin.hlp.
QString sourceHelpFile() {
    return qEnvironmentVariable("VELKIN_SOURCE_DIR") + QStringLiteral("/app/Velkin.hlp");
}

// A file that cannot be opened gives an empty map, so a missing help file shows up as missing
// topics.
QMap<int, HelpTopic> readHelpFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return parseHelpFile(QString::fromUtf8(file.readAll()));
}

// F1 goes through the application-wide filter, as in the program.
class FrameHelpTest : public WindowSetFixture {
protected:
    void SetUp() override {
        WindowSetFixture::SetUp();
        qApp->installEventFilter(&helpKey);
    }
    // Undoes SetUp in reverse order, so that the filter sees no keys of later tests.
    void TearDown() override {
        qApp->removeEventFilter(&helpKey);
        WindowSetFixture::TearDown();
    }
    F1HelpFilter helpKey;
};

TEST_F(FrameHelpTest, F1OpensTheContextOfTheFocusedControlOrItsNearestEnclosingOne) {
    QWidget outer;
    look::setHelpContext(&outer, 5);
    auto* field = new QLineEdit(&outer);
    auto* inner = new QWidget(&outer);
    // With 5 on outer and 7 on inner, innerField meets 7 first on the way up and must not go on to
    // 5, while field finds 5 directly.
    look::setHelpContext(inner, 7);
    auto* innerField = new QLineEdit(inner);
    QWidget bare;
    auto* bareField = new QLineEdit(&bare);

    const struct {
        const char* name;
        QWidget* focused;
        QList<int> topics;
    } cases[] = {
        {"Get Velkins...", control<QPushButton>(composer(), "getVelkinsButton"), {18}},
        {"Settings button", control<QPushButton>(composer(), "settingsButton"), {27}},
        {"Help button has none", control<QPushButton>(composer(), "helpButton"), {}},
        {"field inside a control with a context", field, {5}},
        {"nearest enclosing context wins", innerField, {7}},
        {"no context anywhere", bareField, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row that expects no topic would still see the number left by the row
        // before.
        fake.helpTopics.clear();
        QTest::keyClick(c.focused, Qt::Key_F1);
        // As standard vectors: this Qt's QList<int> comparison hands memcmp a null pointer
        // when both lists are empty, which the undefined-behaviour sanitizer stops on.
        EXPECT_EQ(std::vector<int>(fake.helpTopics.begin(), fake.helpTopics.end()),
                  std::vector<int>(c.topics.begin(), c.topics.end()));
    }
}

TEST_F(FrameHelpTest, TheHelpFileHasATopicForEveryWindowAndContext) {
    // Topics wanted whether or not a widget carries them. The loop adds the contexts of
    // descendants only, since findChildren leaves out the window itself, and takes 0 as no
    // context.
    QSet<int> wanted = {1, 2, 3, 9};
    for (QWidget* window : QApplication::topLevelWidgets())
        for (const QWidget* widget : window->findChildren<QWidget*>())
            if (const int topic = look::helpContext(widget)) wanted << topic;
    // Proves that the sweep found real contexts; otherwise the four numbers above could pass
    // alone.
    EXPECT_TRUE(wanted.contains(18) && wanted.contains(27));

    const QMap<int, HelpTopic> topics = readHelpFile(sourceHelpFile());
    for (const int topic : wanted) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(topics.contains(topic));
        EXPECT_FALSE(topics[topic].title.isEmpty());
        EXPECT_FALSE(topics[topic].text.isEmpty());
    }
    // QMap gives its keys in ascending order, so this compares the sets of topic numbers.
    EXPECT_EQ(readHelpFile(paths::helpFilePath()).keys(), topics.keys())
        << "the help file beside the program is not the current one";
}

TEST_F(FrameHelpTest, HelpButtonOpensTheComposerTopic) {
    QTest::mouseClick(control<QPushButton>(composer(), "helpButton"), Qt::LeftButton);
    EXPECT_EQ(fake.helpTopics, QList<int>{1});
}

TEST(FrameHelpViewerTest, ShowsTheTopicAsked) {
    FakePlatform fake;
    HelpViewer viewer(sourceHelpFile());
    viewer.showTopic(2);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(viewer.window()->isVisible());
    const QString shown = viewer.window()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Settings")) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.contains("host:port"));
    EXPECT_TRUE(shown.contains("[v6-address]:port"));
}

TEST(FrameHelpViewerTest, HelpAskedFromAModalDialogStaysUsable) {
    FakePlatform fake;
    HelpViewer viewer(sourceHelpFile());
    {
        QDialog settings;
        settings.setWindowModality(Qt::ApplicationModal);
        settings.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &settings);
        viewer.showTopic(2);
        ASSERT_NE(viewer.window(), nullptr);
        // An application-modal dialog blocks input to other windows but not to its own children,
        // so the help window must be its child while still being a window of its own.
        EXPECT_EQ(viewer.window()->parentWidget(), &settings);
        EXPECT_TRUE(viewer.window()->isWindow());
        EXPECT_TRUE(viewer.window()->isVisible());
    }
    // The dialog's destructor deleted its child window; the viewer must notice, report null, and
    // build a new one without a parent at the next request.
    EXPECT_EQ(viewer.window(), nullptr) << "gone with its dialog";
    viewer.showTopic(1);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_EQ(viewer.window()->parentWidget(), nullptr);
}

TEST(FrameHelpViewerTest, AMissingFileOrTopicIsToldNotShown) {
    FakePlatform fake;
    const QString missing = QStringLiteral("/nonexistent/Velkin.hlp");
    HelpViewer absent(missing);
    absent.showTopic(1);
    EXPECT_EQ(absent.window(), nullptr);

    HelpViewer present(sourceHelpFile());
    present.showTopic(4242);
    EXPECT_EQ(present.window(), nullptr);

    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_EQ(fake.messages[0], "The help file\n" + missing + "\ncannot be opened.");
    EXPECT_EQ(fake.messages[1], "The help file\n" + sourceHelpFile() + "\nhas no topic 4242.");
}

TEST(FrameHelpViewerTest, ParsesTopicsByNumber) {
    const QMap<int, HelpTopic> topics = parseHelpFile(
        "# comment before the topics\r\n"
        "[1] First\r\nline one\r\nline two\r\n\r\n"
        "[12]   Twelfth  \nonly line\n\n\n"
        "[3] Empty\n");
    // The text gives 1, 12, 3, but the map sorts by number. Line ends are mixed on purpose: CRLF
    // becomes a plain newline, and blank lines at a topic's end are dropped.
    ASSERT_EQ(topics.keys(), (QList<int>{1, 3, 12}));
    EXPECT_EQ(topics[1].title, "First");
    EXPECT_EQ(topics[1].text, "line one\nline two");
    EXPECT_EQ(topics[12].title, "Twelfth");
    EXPECT_EQ(topics[12].text, "only line");
    EXPECT_EQ(topics[3].text, "");
}

}  // namespace

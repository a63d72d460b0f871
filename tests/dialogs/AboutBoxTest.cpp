/*
 * Checks the about box on a fake platform that records opened addresses and stands in for the
 * modal loop. Each test gets a fresh box, finds its controls by object name, and presses them with
 * simulated clicks or keys. What a press did is then read from the fake's list of addresses or
 * from the dialog's result.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "core/AppInfo.h"
#include "dialogs/AboutBox.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "ui/Look.h"

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    // Declared before the box, so it is constructed first and destroyed last, and is there for the
    // whole life of the box.
    FakePlatform fake;
    AboutBox box;
};

TEST_F(AboutBoxTest, HasNoTitleBarAndAFixedSize) {
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.size(), QSize(400, 328));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
}

TEST_F(AboutBoxTest, TellsInThreeLinesWhatTheProgramIsFor) {
    const QStringList lines =
        control<QPlainTextEdit>(&box, "aboutText")->toPlainText().split(QLatin1Char('\n'));
    // An ASSERT, because the checks below index the three lines and would read past a shorter
    // list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Velkin is a particular email client. It allows you to send ");
    EXPECT_EQ(lines[1], "\"velkins\" (in french: \"korbos\"),  that is, standard emails, ");
    EXPECT_EQ(lines[2], "but whose SUBJECT is the message itelf.");
    EXPECT_TRUE(control<QPlainTextEdit>(&box, "aboutText")->isReadOnly());
    EXPECT_EQ(control<QPlainTextEdit>(&box, "aboutText")->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(control<QPlainTextEdit>(&box, "aboutText")->viewport()->cursor().shape(),
              Qt::PointingHandCursor);
    EXPECT_EQ(control<QPlainTextEdit>(&box, "aboutText")->palette().color(QPalette::Base),
              look::kTan);
    EXPECT_EQ(control<QPlainTextEdit>(&box, "aboutText")->palette().color(QPalette::Text),
              look::kMaroon);
}

TEST_F(AboutBoxTest, LinksOpenMailAndPageAndLeaveTheBoxOpen) {
    const struct {
        QPushButton* button;
        QString caption;
        QUrl opened;
    } cases[] = {
        {control<QPushButton>(&box, "emailButton"), "&Email to author...",
         QUrl("mailto:" + appinfo::kAuthorAddress + "?subject=Velkin!")},
        {control<QPushButton>(&box, "webPageButton"), "Velkin &web page...",
         QUrl(appinfo::kProductPage)},
    };
    box.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Each pass then compares the address of its own click alone.
        fake.openedUrls.clear();
        EXPECT_EQ(c.button->text(), c.caption);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(fake.openedUrls, QList<QUrl>{c.opened});
        EXPECT_TRUE(box.isVisible());
    }
    // The list was cleared on each pass, so its first entry is the address of the last row, the
    // web page.
    EXPECT_EQ(fake.openedUrls.constFirst().scheme(), "https");
}

TEST_F(AboutBoxTest, CloseEndsTheModalShowing) {
    // Runs while execModal shows the box. The value it returns is what execModal hands back, so
    // the last check sees the result set by the Close button.
    fake.onModal = [](QDialog* shown) {
        shown->show();
        auto* close = shown->findChild<QPushButton*>("closeButton");
        EXPECT_EQ(close->text(), "&Close");
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(shown->isVisible());
        return shown->result();
    };
    EXPECT_EQ(fake.execModal(&box), QDialog::Accepted);
}

TEST_F(AboutBoxTest, AltKeysPressTheLinks) {
    box.show();
    box.activateWindow();
    // Access keys work as window shortcuts, which Qt matches only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(&box, Qt::Key_W, Qt::AltModifier);
    // A mnemonic presses the button with a short animation before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.openedUrls.isEmpty(); }, 2000));
    EXPECT_EQ(fake.openedUrls, QList<QUrl>{QUrl(appinfo::kProductPage)});
}

}  // namespace

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "core/AppInfo.h"
#include "dialogs/Unit4en.h"
#include "tests/support/FakePlatform.h"
#include "ui/Look.h"

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    FakePlatform fake;
    TAProposen box;
};

TEST_F(AboutBoxTest, HasNoTitleBarAndAFixedSize) {
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.size(), QSize(400, 328));
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
}

TEST_F(AboutBoxTest, TellsInThreeLinesWhatTheProgramIsFor) {
    const QStringList lines = box.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Velkin is a particular email client. It allows you to send ");
    EXPECT_EQ(lines[1], "\"velkins\" (in french: \"korbos\"),  that is, standard emails, ");
    EXPECT_EQ(lines[2], "but whose SUBJECT is the message itelf.");
    EXPECT_TRUE(box.Memo1->isReadOnly());
    EXPECT_EQ(box.Memo1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(box.Memo1->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(box.Memo1->palette().color(QPalette::Base), look::kTan);
    EXPECT_EQ(box.Memo1->palette().color(QPalette::Text), look::kMaroon);
}

TEST_F(AboutBoxTest, LinksOpenMailAndPageAndLeaveTheBoxOpen) {
    const struct {
        look::FlatButton* button;
        QString caption;
        QUrl opened;
    } cases[] = {
        {box.courriel, "&Email to author...",
         QUrl("mailto:" + appinfo::kAuthorAddress + "?subject=Velkin!")},
        {box.ouaibe, "Velkin &web page...", QUrl(appinfo::kProductPage)},
    };
    box.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        fake.openedUrls.clear();
        EXPECT_EQ(c.button->text(), c.caption);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(fake.openedUrls, QList<QUrl>{c.opened});
        EXPECT_TRUE(box.isVisible());
    }
    EXPECT_EQ(fake.openedUrls.constFirst().scheme(), "https");
}

TEST_F(AboutBoxTest, CloseEndsTheModalShowing) {
    fake.onModal = [](QDialog* shown) {
        shown->show();
        auto* close = shown->findChild<QPushButton*>("btQuitter");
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(&box, Qt::Key_W, Qt::AltModifier);
    // A mnemonic presses the button with a short animation before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.openedUrls.isEmpty(); }, 2000));
    EXPECT_EQ(fake.openedUrls, QList<QUrl>{QUrl(appinfo::kProductPage)});
}

}  // namespace

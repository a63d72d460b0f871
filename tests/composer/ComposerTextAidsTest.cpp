/*
 * Checks the helps around the composer's text line: the label that counts down from 100
 * characters, its colour and place, and the tooltip that previews the mail's subject. The
 * fixture's tests type or paste into the real widget and read the label or tooltip back right
 * after, since both follow a change of the text at once. The last test calls subjectPreview
 * directly and needs no window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include "sending/SubjectPreview.h"
#include "tests/composer/ComposerWindows.h"
#include "ui/Look.h"

namespace {

class ComposerTextAids : public ComposerWindows {
protected:
    void SetUp() override {
        ComposerWindows::SetUp();
        // A fatal failure in the base SetUp ends only that function, so without this check the
        // lookups would go on with a form that may not exist.
        if (HasFatalFailure()) return;
        text = control<QLineEdit>(form, "velkinText");
        meter = control<QLabel>(form, "charactersLeftLabel");
    }

    QColor meterColour() const { return meter->palette().color(QPalette::WindowText); }

    QLineEdit* text = nullptr;
    QLabel* meter = nullptr;
};

TEST_F(ComposerTextAids, TheMeterCountsWhatIsLeftOfTheHundred) {
    EXPECT_EQ(meter->accessibleName(), QStringLiteral("Characters left"));
    EXPECT_EQ(meter->text(), QStringLiteral("100"));
    EXPECT_EQ(meterColour(), look::kTan);

    // 14 characters typed, so 100 - 14 = 86.
    QTest::keyClicks(text, QStringLiteral("Lunch at noon?"));
    EXPECT_EQ(meter->text(), QStringLiteral("86"));

    // The warning colour from 10 left.
    text->clear();
    // 89 characters leave 11, the last value still in the normal colour; one more crosses to 10.
    QTest::keyClicks(text, QString(89, QLatin1Char('a')));
    EXPECT_EQ(meter->text(), QStringLiteral("11"));
    EXPECT_EQ(meterColour(), look::kTan);
    QTest::keyClicks(text, QStringLiteral("b"));
    EXPECT_EQ(meter->text(), QStringLiteral("10"));
    EXPECT_EQ(meterColour(), look::kYellow);

    // A paste is cut at the limit by the typing limit; the meter shows none left.
    text->clear();
    QApplication::clipboard()->setText(QString(120, QLatin1Char('p')));
    text->paste();
    EXPECT_EQ(text->text().size(), 100);
    EXPECT_EQ(meter->text(), QStringLiteral("0"));
    EXPECT_EQ(meterColour(), look::kYellow);
}

TEST_F(ComposerTextAids, AReplyOverTheLimitShowsTheExcessAndTheRuleStillEnablesSend) {
    // The prefix "Re: " adds 4 to the 100 letters, so 104 characters give -4. A text set by the
    // program may exceed the limit that stops typing.
    form->startReply(QStringLiteral("bob@velkin.test"), QStringLiteral("Re: ") + QString(100, 'r'));
    EXPECT_EQ(meter->text(), QStringLiteral("-4"));
    EXPECT_EQ(meterColour(), look::kYellow);
    EXPECT_TRUE(meter->font().bold());
    // The rule looks at the address, the settings and a non-empty text, not at its length.
    EXPECT_TRUE(control<QPushButton>(form, "sendButton")->isEnabled());

    // Typing can shorten the text, never lengthen it.
    text->setCursorPosition(int(text->text().size()));
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_EQ(meter->text(), QStringLiteral("-4"));
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(meter->text(), QStringLiteral("-3"));
}

TEST_F(ComposerTextAids, TheMeterOverlapsNoControl) {
    form->setDeveloperMode(true);  // "Hide sig" shown too
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QRect area = meter->parentWidget()->rect();
    EXPECT_TRUE(area.contains(meter->geometry()));
    for (QWidget* other :
         meter->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == meter || other->isHidden()) continue;
        EXPECT_FALSE(other->geometry().intersects(meter->geometry()))
            << other->objectName().toStdString();
    }
    // The frame's corner button, in the window's coordinates.
    QWidget* corner = control<QWidget>(form, "getVelkinsButton");
    // The button may have another parent than the meter, so geometry() of the two could not be
    // compared; both are mapped to the form first.
    const QRect cornerRect(corner->mapTo(form, QPoint()), corner->size());
    const QRect meterRect(meter->mapTo(form, QPoint()), meter->size());
    EXPECT_FALSE(cornerRect.intersects(meterRect));
}

TEST_F(ComposerTextAids, TheTextsTooltipShowsTheSubjectAsSentAndNeverAsMarkup) {
    QTest::keyClicks(text, QStringLiteral("<b>Tom</b> & Jerry"));
    const QString preview = QStringLiteral("Recipient's subject: [T] <b>Tom</b> & Jerry");
    // Renders the tooltip the way a rich-text view would. If the typed text were not escaped, its
    // b tags would be taken as markup and vanish from the plain text.
    QTextDocument shown;
    shown.setHtml(text->toolTip());
    EXPECT_EQ(shown.toPlainText(), preview);
    EXPECT_EQ(text->accessibleDescription(), preview);

    // Ticking the box must refresh the tooltip by itself, with no further typing, and drop the
    // "[T] " mark.
    control<QCheckBox>(form, "hideSignatureBox")->setChecked(true);
    shown.setHtml(text->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Recipient's subject: <b>Tom</b> & Jerry"));
}

TEST(SubjectPreview, TheSubjectAsSentAndHowItIsEncoded) {
    struct Case {
        const char* name;
        QString text;
        bool hideSignature;
        HeaderLanguage language;
        QString preview;
    };
    // Plain ASCII gets no note. Outside the Japanese case the characters decide the charset: é and
    // à exist in ISO-8859-1, but one € is enough to move the whole subject to UTF-8.
    const Case cases[] = {
        {"ASCII as typed", "Lunch at noon?", false, HeaderLanguage::Other,
         "Recipient's subject: [T] Lunch at noon?"},
        {"trimmed as sent", "  padded \t", false, HeaderLanguage::Other,
         "Recipient's subject: [T] padded"},
        {"signature hidden: no mark", "hello", true, HeaderLanguage::Other,
         "Recipient's subject: hello"},
        {"Latin-1 letters", "Café à midi", false, HeaderLanguage::Other,
         "Recipient's subject: [T] Café à midi (sent as ISO-8859-1 encoded words)"},
        {"beyond Latin-1", "Grüße €", false, HeaderLanguage::Other,
         "Recipient's subject: [T] Grüße € (sent as UTF-8 encoded words)"},
        {"Japanese locale", "日本", false, HeaderLanguage::Japanese,
         "Recipient's subject: [T] 日本 (sent as ISO-2022-JP encoded words)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subjectPreview(c.text, c.hideSignature, c.language), c.preview);
    }
}

}  // namespace

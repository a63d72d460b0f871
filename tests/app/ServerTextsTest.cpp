#include <QLabel>

#include "tests/support/WindowSetFixture.h"

using ServerTexts = WindowSetFixture;

// A subject or a server's answer is shown as it came, tags and entities included.
TEST_F(ServerTexts, LabelsQuotingServersShowMarkupAsText) {
    const QString subject = QStringLiteral("[T] <b>see</b> you &lt;3");
    ASSERT_TRUE(Qt::mightBeRichText(subject));
    progressBox()->setStepText(subject);
    EXPECT_EQ(progressBox()->stepText(), subject);
    for (QLabel* label :
         {control<QLabel>(progressBox(), "stepLabel"), control<QLabel>(desk(), "statusLabel")}) {
        SCOPED_TRACE(label->objectName().toStdString());
        label->setText(subject);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

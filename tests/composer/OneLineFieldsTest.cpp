#include <QApplication>
#include <QClipboard>

#include "tests/composer/ComposerWindows.h"

using OneLineFields = ComposerWindows;

// A line break pasted into a one-line field would split the line the field is written to
// (a group name, a book entry, a settings key) into two lines of its file.
TEST_F(OneLineFields, PastedLineBreaksAndNulsBecomeBlanks) {
    const struct {
        QWidget* window;
        const char* field;
    } fields[] = {
        {form, "velkinText"},
        {form, "addressField"},
        {settingsDialog(), "senderNameField"},
        {settingsDialog(), "senderAddressField"},
        {settingsDialog(), "smtpServerField"},
        {settingsDialog(), "smtpUserField"},
        {settingsDialog(), "smtpPasswordField"},
        {settingsDialog(), "pop3ServerField"},
        {settingsDialog(), "pop3UserField"},
        {settingsDialog(), "pop3PasswordField"},
        {groupEditor(), "nameField"},
    };
    QApplication::clipboard()->setText(QStringLiteral("one@x\r\ntwo@x\n") + QChar(0) + u'z');
    for (const auto& entry : fields) {
        SCOPED_TRACE(entry.field);
        auto* field = control<QLineEdit>(entry.window, entry.field);
        field->clear();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("one@x  two@x  z"));
    }
}

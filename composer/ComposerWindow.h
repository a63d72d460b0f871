#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "core/MailSettings.h"
#include "core/MailtoLink.h"
#include "core/StoredSettings.h"
#include "sending/VelkinTransmission.h"

class AddressBookPanel;
class GroupEditor;
class LengthMeter;
class ProgressBox;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The composer, the main window: the velkin text and its options, one recipient or a list,
// the address book and groups beside it, and the frame buttons.
class ComposerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ComposerWindow(QWidget* parent = nullptr);

    // What the composer uses from elsewhere.
    void setGroupEditor(GroupEditor* editor);
    void setProgressBox(ProgressBox* box) { progressBox_ = box; }
    void setMailSettings(std::function<MailSettings()> source) {
        mailSettings_ = std::move(source);
    }
    // The settings file of the run, where the servers' TLS is remembered.
    void setSettingsFile(std::function<QString()> source) { settingsFile_ = std::move(source); }
    // Runs when the window is asked to close; false keeps it open.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    // The run's OAuth access tokens, for servers that sign in with OAuth.
    void setAccessTokens(AccessTokens* tokens) { accessTokens_ = tokens; }
    // How sends reach the SMTP and POP3 servers (tests put shorter waits here).
    void setTransportFactory(TransportFactory factory) { transportFactory_ = std::move(factory); }
    // Shows the developer check box "Hide sig".
    void setDeveloperMode(bool on);
    void setStripCaption(const QString& caption);

    AddressBookPanel* addressBook() const { return addressBook_; }

    // Its keys of the settings file: the place, the options, the address and the text.
    ComposerSettings settings() const;
    void restore(const ComposerSettings& settings);

    // The send buttons follow the texts, the mode and the mail settings.
    void applyEnablingRule();
    // A reply from the reception desk: one recipient, the address and the text filled, and the
    // text selected for typing (unless a send keeps the composer busy).
    void startReply(const QString& address, const QString& subject);
    // A mailto: link: one address fills the address field, several replace the recipients list,
    // and the subject, cut to what can be typed, the text; what the link leaves out stays as it
    // is. Nothing is sent: the composer comes to the front for the user to decide.
    void openMailtoLink(const MailtoLink& link);

    void sendToAddress();     // "> &Send"
    void sendToList();        // "> Send to lis&t"
    void addAddressToBook();  // "> &Book"
    void resetRecipients();   // "&Reset"
    // The POP3 log-in before sending is done once a run.
    bool pop3LoginDone() const { return pop3LoginDone_; }

    // Drops: the address field takes the entry of any list (only the book's fills it); the
    // recipients list takes the entry of any list, and a group from the groups tree.
    bool takesDropOnAddress(const QObject* source) const;
    bool takesDropOnRecipients(const QObject* source) const;
    void dropOnAddress(QObject* source);
    void dropOnRecipients(QObject* source);

    void setVisible(bool visible) override;

signals:
    void firstShown();
    // The window was activated, or a send begins: the settings are to be checked.
    void settingsCheckDue();
    void settingsRequested();
    void aboutRequested();
    void receptionDeskRequested();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class ComposerSendingControls;

    void buildFrame();
    void buildComposerArea(QWidget* area);
    void buildTextAids(QWidget* area);
    void showSubjectPreview();
    void send(SendKind kind);
    QStringList recipientEntries() const;
    // The report of a list send takes refused entries off the list, each once, and puts them
    // back as they were.
    void takeOffRecipients(const QStringList& entries);
    void putBackRecipients(const QStringList& entries);

    // Frame buttons.
    void showSettings();
    void showAbout();

    // Composer area handlers.
    void switchRecipientMode();
    void addAddressToList();
    void takeBookEntry(const QString& address);
    void expandGroup(const QStringList& addresses);
    void updateResetButton();
    bool manyRecipients() const;

    look::TitleStrip* titleStrip_ = nullptr;
    look::FlatButton* settingsButton_ = nullptr;
    look::FlatButton* helpButton_ = nullptr;
    look::FlatButton* aboutButton_ = nullptr;
    look::FlatButton* quitButton_ = nullptr;
    look::FlatButton* getVelkinsButton_ = nullptr;

    QLineEdit* velkinText_ = nullptr;
    LengthMeter* charactersLeft_ = nullptr;
    QCheckBox* urgentBox_ = nullptr;
    QCheckBox* hideRecipientsBox_ = nullptr;
    QCheckBox* hideSignatureBox_ = nullptr;
    QRadioButton* uniqueRecipientButton_ = nullptr;
    QLineEdit* addressField_ = nullptr;
    look::FlatButton* sendButton_ = nullptr;       // "> &Send"
    look::FlatButton* addToListButton_ = nullptr;  // "> &List"
    look::FlatButton* addToBookButton_ = nullptr;  // "> &Book"
    QRadioButton* manyRecipientsButton_ = nullptr;
    QListWidget* recipientsList_ = nullptr;
    look::FlatButton* sendToListButton_ = nullptr;  // "> Send to lis&t"
    look::FlatButton* resetButton_ = nullptr;       // "&Reset"
    AddressBookPanel* addressBook_ = nullptr;

    ProgressBox* progressBox_ = nullptr;
    std::function<MailSettings()> mailSettings_ = [] { return MailSettings(); };
    std::function<QString()> settingsFile_ = [] { return QString(); };
    std::function<bool()> closeGuard_;
    TransportFactory transportFactory_ = [] { return makeSocketTransport(); };
    AccessTokens* accessTokens_ = nullptr;
    bool firstShowPending_ = true;
    bool pop3LoginDone_ = false;
};

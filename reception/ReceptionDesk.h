#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "core/ArrivalNotice.h"
#include "core/MailSettings.h"
#include "core/StoredSettings.h"
#include "receiving/ReceivedListFile.h"

class AccessTokens;
class ColumnHeader;
class LineTransport;
class Pop3Session;
class ProgressBox;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTimer;
class ReceivedListView;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The reception desk: the received list, retrieval, saved lists, reply and list commands.
class ReceptionDesk : public QWidget {
    Q_OBJECT
public:
    explicit ReceptionDesk(QWidget* parent = nullptr);
    ~ReceptionDesk() override;

    // What the desk uses from elsewhere: the progress box and the mail settings of the moment.
    void setProgressBox(ProgressBox* box) { progressBox_ = box; }
    void setMailSettings(std::function<MailSettings()> source) {
        mailSettings_ = std::move(source);
    }
    // The settings file of the run: the column widths, and the servers' TLS remembered.
    void setSettingsFile(std::function<QString()> source) { settingsFile_ = std::move(source); }
    // The run's OAuth access tokens, for a POP3 server that signs in with OAuth.
    void setAccessTokens(AccessTokens* tokens) { accessTokens_ = tokens; }
    // How retrievals reach the POP3 server (tests put their own connection here).
    void setPop3Transport(std::unique_ptr<LineTransport> transport);
    // Shows the developer check box "Test".
    void setDeveloperMode(bool on);
    void setStripCaption(const QString& caption);

    // Its keys of the settings file: the check box, the place and size, the period.
    DeskSettings settings() const;
    void restore(const DeskSettings& settings);

    // The received list file, read at the first show and written at the close; both throw. The
    // close writes the desk's changes since the load on top of the file as it stands, so entries
    // `velkin fetch --merge` added meanwhile stay.
    void loadReceivedList(const QString& path);
    void saveReceivedList(const QString& path);
    void markAllSeen();

    // "Get the &Velkins I have...": one retrieval; refused quietly while one runs.
    void retrieve();
    bool retrieving() const { return retrieving_; }
    // Entries no retrieval has marked seen yet (shown bold).
    int unseenCount() const;

signals:
    // "&Reply" on the one checked entry: its sender's address and "Re: " with its subject.
    void replyRequested(const QString& address, const QString& subject);
    void settingsRequested();
    void quitRequested();
    // A retrieval the user did not watch added these new velkins: the timer's, or one that
    // ended while the desk was not the active window.
    void velkinsArrivedUnwatched(const QList<ArrivedVelkin>& velkins);
    void unseenCountChanged(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildCommandRow();
    QWidget* buildTitleBar();
    void storeColumnWidths(int section);  // after the user resized one
    void writeColumnWidths(int last);     // sections 1 to `last`; a failure is shown

    // The retrieval, and what it tells of new velkins.
    void runTestMode();
    QString retrieveFromServer();
    void applyPeriod();
    void retrieveByHand();
    void retrieveOnTimer();
    void reportArrivals(bool timed);
    void watchUnseenCount();

    // The commands on the list's entries.
    void reply();
    void checkAll();
    void checkNone();
    void deleteChecked();
    void toggleSelected();
    void showHelp();

    // The saved lists.
    void saveList();
    void loadList();

    look::TitleStrip* titleStrip_ = nullptr;
    QCheckBox* deleteOnServerBox_ = nullptr;    // "&Delete Velkins on server"
    std::atomic<bool> deleteOnServer_ = false;  // the box's state, for the retrieval's worker
    QSpinBox* periodSpin_ = nullptr;            // retrieval period in minutes
    QCheckBox* testModeBox_ = nullptr;          // "Test", shown only in developer mode
    QLabel* statusLabel_ = nullptr;
    QTimer* retrievalTimer_ = nullptr;
    ReceivedListView* receivedList_ = nullptr;
    ColumnHeader* columnHeader_ = nullptr;
    look::FlatButton* getVelkinsButton_ = nullptr;
    look::FlatButton* replyButton_ = nullptr;
    look::FlatButton* checkAllButton_ = nullptr;
    look::FlatButton* checkNoneButton_ = nullptr;
    look::FlatButton* deleteButton_ = nullptr;
    look::FlatButton* saveButton_ = nullptr;
    look::FlatButton* loadButton_ = nullptr;
    look::FlatButton* settingsButton_ = nullptr;
    look::FlatButton* helpButton_ = nullptr;
    look::FlatButton* closeButton_ = nullptr;
    look::FlatButton* quitButton_ = nullptr;

    ProgressBox* progressBox_ = nullptr;
    std::function<MailSettings()> mailSettings_ = [] { return MailSettings(); };
    std::function<QString()> settingsFile_ = [] { return QString(); };
    std::unique_ptr<Pop3Session> pop3_;  // reused by every retrieval
    AccessTokens* accessTokens_ = nullptr;
    bool retrieving_ = false;
    QList<ReceivedRow> receivedLoaded_;  // the received list as last loaded or saved
    QStringList arrivals_;    // the new entries the last retrieval added, in the order read
    QString lastSavedName_;   // shown by the save dialog the next time
    QString lastLoadedName_;  // shown by the open dialog the next time
};

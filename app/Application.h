#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/MailtoLink.h"
#include "core/StoredSettings.h"

class AboutBox;
class AccessTokens;
class ComposerWindow;
class GroupEditor;
class ProgressBox;
class ReceptionDesk;
class ServerSearch;
class SettingsDialog;
class SignInDialog;
class StoredPasswords;
class UnseenTrayIcon;

// The program's windows, created once in this order and living for the whole run (composer,
// settings dialog, group editor, about box, progress box, reception desk, and the sign-in dialog
// the settings dialog opens), wired together here:
// start-up at the composer's first show, the settings check, and the shutdown at its close.
class Application : public QObject {
    Q_OBJECT
public:
    Application();
    // Deletes the windows, last created first.
    ~Application() override;

    ComposerWindow* composer() const { return composer_.get(); }
    SettingsDialog* settingsDialog() const { return settings_.get(); }
    SignInDialog* signInDialog() const { return signIn_.get(); }
    GroupEditor* groupEditor() const { return groupEditor_.get(); }
    AboutBox* aboutBox() const { return about_.get(); }
    ProgressBox* progressBox() const { return progress_.get(); }
    ReceptionDesk* receptionDesk() const { return desk_.get(); }
    // The search behind the settings dialog's "Find the servers for this address".
    ServerSearch* serverSearch() const { return serverSearch_.get(); }

    // Makes the folder of the settings and data files when it is missing. When it cannot be made,
    // shows why and gives false: the program must not start, since no close could write the
    // settings and every close would be refused.
    static bool makeDataFolder();

    // The windows' arguments of a start, this one's or a later one's on the same data folder: the
    // composer comes to the front and takes the last mailto: link among them. Before the first
    // show the link waits for it, so that the restored settings do not overwrite it.
    void takeStartArguments(const QStringList& arguments);

    // The settings check: the settings dialog comes back while the mail settings are incomplete,
    // except at the activation right after a Cancel.
    void checkSettings();

private:
    void wire();
    void wireArrivals();         // ArrivalWiring.cpp
    void wireServerDiscovery();  // ServerDiscoveryWiring.cpp
    void showReceptionDesk();
    void showSignIn();
    void firstShow();
    void loadDataFiles();
    void allowEdits();
    bool shutdown();
    void movePasswordsToKeyring(const MailSettings& written);
    void saveDataFiles();
    StoredSettings currentSettings() const;
    void restoreSettings(const StoredSettings& settings);

    std::unique_ptr<ComposerWindow> composer_;
    std::unique_ptr<SettingsDialog> settings_;
    std::unique_ptr<GroupEditor> groupEditor_;
    std::unique_ptr<AboutBox> about_;
    std::unique_ptr<ProgressBox> progress_;
    std::unique_ptr<ReceptionDesk> desk_;
    std::unique_ptr<SignInDialog> signIn_;
    std::unique_ptr<StoredPasswords> passwords_;
    // The OAuth access tokens of the run's sends and retrievals, and the refresh tokens' keeper.
    std::unique_ptr<AccessTokens> accessTokens_;
    std::unique_ptr<UnseenTrayIcon> trayIcon_;  // only where the desktop has a tray
    std::unique_ptr<ServerSearch> serverSearch_;

    // Data files not read whole at start that were not copied aside, or of which nothing was
    // loaded: nothing overwrites what they hold.
    QStringList dataFilesNotToOverwrite_;
    std::optional<MailtoLink> linkAwaitingFirstShow_;
    bool firstShowDone_ = false;
    bool settingsCancelled_ = false;  // the settings check's dialog was last left by Cancel
    bool shutdownDone_ = false;       // the close already wrote everything; later closes just close
    // The close waits for the keyring with the windows still served: a second close meanwhile
    // is refused.
    bool shutdownRunning_ = false;
};

#include "app/Application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "addressbook/AddressBookPanel.h"
#include "addressbook/GroupEditor.h"
#include "app/ServerSearch.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/DataFile.h"
#include "core/OffThread.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "core/ProfileFile.h"
#include "core/StoredPasswords.h"
#include "dialogs/AboutBox.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/SignInDialog.h"
#include "mail/AccessTokens.h"
#include "reception/ReceptionDesk.h"
#include "ui/ProgressBox.h"
#include "ui/UnseenTrayIcon.h"

namespace {

const QString kSaveWarning = QStringLiteral("Warning : adress book\ncouldn't be saved");

// How long the close waits for the keyring, so that the program ends within two seconds.
constexpr std::chrono::milliseconds kKeyringPatienceAtClose(1000);

// A data file beside the settings file and the window that reads and writes it.
struct DataFile {
    QString name;
    std::function<void(const QString&)> load;
    std::function<void(const QString&)> save;
};

// In the order they are loaded at start and saved at close.
std::vector<DataFile> dataFiles(ComposerWindow* composer, ReceptionDesk* desk) {
    AddressBookPanel* book = composer->addressBook();
    return {
        {appinfo::kAddressBookFileName, [book](const QString& path) { book->loadBook(path); },
         [book](const QString& path) { book->saveBook(path); }},
        {appinfo::kGroupsFileName, [book](const QString& path) { book->loadGroups(path); },
         [book](const QString& path) { book->saveGroups(path); }},
        {appinfo::kReceivedListFileName,
         [desk](const QString& path) { desk->loadReceivedList(path); },
         [desk](const QString& path) { desk->saveReceivedList(path); }},
    };
}

QString dataFilePath(const QString& name) {
    return paths::dataFilePath(paths::currentSettingsFile(), name);
}

QString nativeLines(const QStringList& paths) {
    QStringList lines;
    for (const QString& path : paths) lines << QDir::toNativeSeparators(path);
    return lines.join(QLatin1Char('\n'));
}

// What the user is told at start when data files were not read whole: each file's fault, where
// the copies lie, and which files could not be copied and so are left untouched.
QString unreadFilesNotice(const QStringList& faults, const QStringList& copies,
                          const QStringList& notCopied) {
    QString text = (faults.size() == 1 ? QStringLiteral("A data file could not be read whole:\n")
                                       : QStringLiteral("Data files could not be read whole:\n")) +
                   faults.join(QLatin1Char('\n'));
    if (!copies.isEmpty())
        text += (copies.size() == 1 ? QStringLiteral("\n\nCopy kept in:\n")
                                    : QStringLiteral("\n\nCopies kept in:\n")) +
                nativeLines(copies);
    if (!notCopied.isEmpty())
        text += QStringLiteral("\n\nCould not be copied, so left untouched:\n") +
                nativeLines(notCopied);
    return text;
}

void writeSettingsFile(const StoredSettings& settings) {
    ProfileFile file(paths::currentSettingsFile());
    writeSettings(file, settings);
}

}  // namespace

Application::Application()
    : composer_(std::make_unique<ComposerWindow>()),
      settings_(std::make_unique<SettingsDialog>()),
      groupEditor_(std::make_unique<GroupEditor>()),
      about_(std::make_unique<AboutBox>()),
      progress_(std::make_unique<ProgressBox>()),
      desk_(std::make_unique<ReceptionDesk>()),
      signIn_(std::make_unique<SignInDialog>()),
      passwords_(std::make_unique<StoredPasswords>(platform().passwordKeyring())),
      accessTokens_(std::make_unique<AccessTokens>(platform().passwordKeyring())),
      serverSearch_(std::make_unique<ServerSearch>()) {
    wire();
}

Application::~Application() {
    serverSearch_.reset();
    trayIcon_.reset();
    passwords_.reset();
    signIn_.reset();
    desk_.reset();
    progress_.reset();
    about_.reset();
    groupEditor_.reset();
    settings_.reset();
    composer_.reset();
    accessTokens_.reset();
}

void Application::wire() {
    const auto mailSettings = [this] { return settings_->values(); };
    const auto settingsFile = [] { return paths::currentSettingsFile(); };
    composer_->setMailSettings(mailSettings);
    composer_->setSettingsFile(settingsFile);
    composer_->setProgressBox(progress_.get());
    composer_->setGroupEditor(groupEditor_.get());
    composer_->setCloseGuard([this] { return shutdown(); });
    composer_->setAccessTokens(accessTokens_.get());
    desk_->setMailSettings(mailSettings);
    desk_->setSettingsFile(settingsFile);
    desk_->setProgressBox(progress_.get());
    desk_->setAccessTokens(accessTokens_.get());
    signIn_->setAccessTokens(accessTokens_.get());

    connect(composer_.get(), &ComposerWindow::firstShown, this, &Application::firstShow);
    connect(composer_.get(), &ComposerWindow::settingsCheckDue, this, &Application::checkSettings);
    connect(composer_.get(), &ComposerWindow::settingsRequested, this,
            [this] { platform().execModal(settings_.get()); });
    connect(composer_.get(), &ComposerWindow::aboutRequested, this,
            [this] { platform().execModal(about_.get()); });
    connect(composer_.get(), &ComposerWindow::receptionDeskRequested, this,
            &Application::showReceptionDesk);
    connect(desk_.get(), &ReceptionDesk::replyRequested, composer_.get(),
            &ComposerWindow::startReply);
    connect(desk_.get(), &ReceptionDesk::settingsRequested, this,
            [this] { platform().execModal(settings_.get()); });
    connect(desk_.get(), &ReceptionDesk::quitRequested, composer_.get(), &ComposerWindow::close);
    connect(settings_.get(), &SettingsDialog::signInRequested, this, &Application::showSignIn);
    connect(passwords_.get(), &StoredPasswords::fetched, settings_.get(),
            &SettingsDialog::fillEmptyPasswords);
    wireArrivals();
    wireServerDiscovery();
}

void Application::showReceptionDesk() {
    desk_->show();
    desk_->raise();
    desk_->activateWindow();
}

// Over the settings dialog, for the servers and users it holds now; its choices reach the
// settings dialog on OK.
void Application::showSignIn() {
    const MailSettings mail = settings_->values();
    signIn_->setAccounts(mail.smtpSignIn, mail.smtpUser, mail.pop3SignIn, mail.pop3User);
    if (platform().execModal(signIn_.get()) == QDialog::Accepted)
        settings_->setSignIns(signIn_->smtpSignIn(), signIn_->pop3SignIn());
}

// The start-up, at the composer's first show: captions, settings, data files.
void Application::firstShow() {
    composer_->setWindowTitle(appinfo::kTitle);
    composer_->setAccessibleName(appinfo::kTitle);
    const QString stripCaption = appinfo::kTitle + QLatin1Char(' ');
    composer_->setStripCaption(stripCaption);
    settings_->setStripCaption(stripCaption);
    signIn_->setStripCaption(stripCaption);
    groupEditor_->setStripCaption(stripCaption);
    about_->setStripCaption(stripCaption);
    desk_->setStripCaption(stripCaption);
    progress_->setWindowTitle(QStringLiteral("Message ") + appinfo::kTitle);
    progress_->setAccessibleName(progress_->windowTitle());

    paths::setCurrentSettingsFile(paths::settingsFilePath());
    const StoredSettings stored = readSettings(ProfileFile(paths::currentSettingsFile()));
    restoreSettings(stored);
    passwords_->startFetch(stored.mail);
    composer_->applyEnablingRule();
    loadDataFiles();
    desk_->markAllSeen();
    allowEdits();

    const bool developer = QFileInfo::exists(paths::markerFilePath());
    composer_->setDeveloperMode(developer);
    desk_->setDeveloperMode(developer);
    firstShowDone_ = true;
    // Once the show is complete, as the link brings the composer to the front.
    if (const std::optional<MailtoLink> link = std::exchange(linkAwaitingFirstShow_, {}))
        QMetaObject::invokeMethod(
            composer_.get(), [this, link] { composer_->openMailtoLink(*link); },
            Qt::QueuedConnection);
}

void Application::takeStartArguments(const QStringList& arguments) {
    std::optional<MailtoLink> link;
    for (const QString& argument : arguments)
        if (const std::optional<MailtoLink> read = readMailtoLink(argument)) link = read;
    if (firstShowDone_)
        composer_->openMailtoLink(link.value_or(MailtoLink{}));
    else
        linkAwaitingFirstShow_ = link;
}

StoredSettings Application::currentSettings() const {
    return {composer_->settings(), settings_->values(), desk_->settings()};
}

void Application::restoreSettings(const StoredSettings& settings) {
    composer_->restore(settings.composer);
    settings_->restore(settings.mail);
    desk_->restore(settings.desk);
}

// Each existing data file on its own, so that one not read whole keeps no other from loading.
// It is copied aside before the close can overwrite it; the close leaves it alone when it could
// not be copied, or when nothing of it was loaded.
void Application::loadDataFiles() {
    const QString suffix =
        QStringLiteral(".unread-") + platform().now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QStringList faults;
    QStringList copies;
    QStringList notCopied;
    for (const DataFile& file : dataFiles(composer_.get(), desk_.get())) {
        const QString path = dataFilePath(file.name);
        if (!QFileInfo::exists(path)) continue;
        try {
            file.load(path);
        } catch (const DataFileError& fault) {
            faults << fault.text();
            const bool copied = QFile::copy(path, path + suffix);
            if (copied)
                copies << path + suffix;
            else
                notCopied << path;
            if (!copied || !fault.readInPart()) dataFilesNotToOverwrite_ << path;
        }
    }
    if (faults.isEmpty()) return;
    // Told once the windows are up, so that the box stands over the composer.
    const QString notice = unreadFilesNotice(faults, copies, notCopied);
    QMetaObject::invokeMethod(
        this, [this, notice] { platform().message(composer_.get(), notice); },
        Qt::QueuedConnection);
}

// "> &Book" and the group edits write their files, unless they are files not to overwrite.
void Application::allowEdits() {
    const auto writable = [this](const QString& name) {
        const QString path = dataFilePath(name);
        return dataFilesNotToOverwrite_.contains(path) ? QString() : path;
    };
    composer_->addressBook()->setEditFiles(writable(appinfo::kAddressBookFileName),
                                           writable(appinfo::kGroupsFileName));
}

bool Application::makeDataFolder() {
    const QString failure = paths::makeDataFolder();
    if (failure.isEmpty()) return true;
    platform().showError(nullptr, failure);
    return false;
}

// After a Cancel, the composer's next activation is the window manager giving it back as the
// dialog goes: the dialog waits for a later one, so that "&Quit" stays within reach of a user
// who wants to leave before the settings are complete.
void Application::checkSettings() {
    if (settings_->isVisible()) return;  // already asking
    if (settings_->values().complete()) return;
    if (std::exchange(settingsCancelled_, false)) return;
    settingsCancelled_ = platform().execModal(settings_.get()) != QDialog::Accepted;
}

// Shutdown: a send or retrieval under way is cut short first, so nothing changes on a server
// after the files are written (a POP3 session dropped without "QUIT" deletes nothing), and what
// it read is in the received list. Then the settings, the passwords scrambled in them; when
// they cannot be written the composer stays open and no data file is touched. Then the data
// files, and only then the keyring, which may take the passwords out of the settings file.
bool Application::shutdown() {
    if (shutdownDone_) return true;
    if (shutdownRunning_) return false;
    shutdownRunning_ = true;
    serverSearch_->stop();
    abandonOffThreadWork();
    const StoredSettings settings = currentSettings();
    try {
        writeSettingsFile(settings);
    } catch (const ProfileWriteError& error) {
        shutdownRunning_ = false;
        platform().showError(composer_.get(), error.text());
        return false;
    }
    saveDataFiles();
    movePasswordsToKeyring(settings.mail);
    shutdownDone_ = true;
    QCoreApplication::quit();
    return true;
}

// A keyring that does not answer within a second (an unlock prompt nobody sees) leaves the
// passwords where they already are, scrambled in the settings file; a later close moves them.
void Application::movePasswordsToKeyring(const MailSettings& written) {
    const QDeadlineTimer deadline(kKeyringPatienceAtClose);
    // A password the keyring is still reading must reach its field first, or the store would
    // take the empty field for a password removed.
    passwords_->finishFetch(deadline);
    StoredSettings settings = currentSettings();
    passwords_->store(settings.mail, deadline);
    if (settings.mail.smtpPassword != written.smtpPassword ||
        settings.mail.pop3Password != written.pop3Password) {
        try {
            writeSettingsFile(settings);
        } catch (const ProfileWriteError&) {
            // The file written first keeps every password, scrambled.
        }
    }
}

// The first file that cannot be saved ends the saving, with one warning whichever it was.
void Application::saveDataFiles() {
    try {
        for (const DataFile& file : dataFiles(composer_.get(), desk_.get())) {
            const QString path = dataFilePath(file.name);
            if (!dataFilesNotToOverwrite_.contains(path)) file.save(path);
        }
    } catch (const std::exception&) {
        platform().message(composer_.get(), kSaveWarning);
    }
}

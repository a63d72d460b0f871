#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

class ArrivalNotifier;
class Keyring;
class QDialog;
class QWidget;

// What a file dialog asks for; the platform decides how to ask it.
struct FileDialogRequest {
    QString title;
    QString filter;            // e.g. "Korbos|*.kbo"
    QString defaultExtension;  // empty for none
    QString initialPath;       // file name shown when the dialog opens
};

// Everything modal or outside the program goes through here, so tests can replace it and
// never block on a dialog: boxes, beep, file dialogs, the clock, links, help, the keyring and
// the desktop's notices.
class Platform {
public:
    virtual ~Platform() = default;

    // Confirmation box titled "Confirmation", question icon, "&Oui"/"&Non"; true on yes.
    virtual bool confirm(QWidget* parent, const QString& question) = 0;
    // Plain message box with one OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The general error display: a box with the error's own text.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    virtual void beep() = 0;
    // Runs a dialog modally and returns its result code.
    virtual int execModal(QDialog* dialog) = 0;
    // Empty result when the user cancels.
    virtual QString saveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString openFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    // Local time now.
    virtual QDateTime now() = 0;
    // Opens a mailto link or a web page with the desktop's default handler; false when none
    // could be started.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the help file at a topic number.
    virtual void showHelp(int topic) = 0;
    // The desktop's keyring, where the mail passwords are kept when it answers. Its calls block:
    // make them off the UI thread.
    virtual Keyring& passwordKeyring() = 0;
    // The desktop's notices of arrived velkins.
    virtual ArrivalNotifier& arrivalNotifier() = 0;
};

Platform& platform();
// Installs a replacement (tests); nullptr puts the desktop implementation back.
void setPlatform(Platform* replacement);

#pragma once

#include "core/Platform.h"

// The real desktop: Qt message boxes, file dialogs, desktop services, the help window and the
// Secret Service keyring, the desktop's notification service.
class DesktopPlatform : public Platform {
public:
    bool confirm(QWidget* parent, const QString& question) override;
    void message(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    void beep() override;
    int execModal(QDialog* dialog) override;
    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString openFileName(QWidget* parent, const FileDialogRequest& request) override;
    QDateTime now() override;
    bool openUrl(const QUrl& url) override;
    void showHelp(int topic) override;
    Keyring& passwordKeyring() override;
    ArrivalNotifier& arrivalNotifier() override;
};

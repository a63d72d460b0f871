#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

#include "core/ArrivalNotifier.h"
#include "core/Keyring.h"
#include "core/Platform.h"

// A keyring that never answers, as on a machine without any.
class AbsentKeyring : public Keyring {
public:
    Reading read(const QString&) override { return {Answer::Unavailable, QString()}; }
    bool write(const QString&, const QString&) override { return false; }
    bool remove(const QString&) override { return false; }
};

// Keeps the notices asked for instead of showing them.
class RecordingNotifier : public ArrivalNotifier {
public:
    void announce(const QList<ArrivedVelkin>& velkins) override { announced << velkins; }
    QList<QList<ArrivedVelkin>> announced;
};

// Stands in for every box, dialog and outside service; records what the program asked for.
// Installs itself on construction and puts the desktop back on destruction.
class FakePlatform : public Platform {
public:
    FakePlatform();
    ~FakePlatform() override;

    // Answers to give, in order; when empty, `defaultConfirm` answers.
    QList<bool> confirmAnswers;
    bool defaultConfirm = true;
    // What a modal dialog does while "shown": runs this, then returns its result code.
    // By default the dialog is accepted at once.
    std::function<int(QDialog*)> onModal;
    QString nextSaveFileName;
    QString nextOpenFileName;
    QDateTime fixedNow;  // invalid: the real clock
    // Whether a link or page "opens"; then `whenUrlOpened` runs with it.
    bool urlsOpen = true;
    std::function<void(const QUrl&)> whenUrlOpened;
    // The keyring the program uses; by default none answers.
    AbsentKeyring absentKeyring;
    Keyring* keyring = &absentKeyring;
    // The desktop's notices; by default recorded, never shown.
    RecordingNotifier recordingNotifier;
    ArrivalNotifier* notifier = &recordingNotifier;

    // What happened, in order.
    QStringList confirmations;
    QStringList messages;
    QStringList errors;
    int beeps = 0;
    QList<QDialog*> modalDialogs;
    QList<FileDialogRequest> saveRequests;
    QList<FileDialogRequest> openRequests;
    QList<QUrl> openedUrls;
    QList<int> helpTopics;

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
    Keyring& passwordKeyring() override { return *keyring; }
    ArrivalNotifier& arrivalNotifier() override { return *notifier; }
};

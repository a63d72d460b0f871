/*
 * Answers the program's requests from preset fields and records them, so a test can run without
 * anyone at the screen.
 */
#include "tests/support/FakePlatform.h"

FakePlatform::FakePlatform() {
    setPlatform(this);
}

FakePlatform::~FakePlatform() {
    setPlatform(nullptr);
}

bool FakePlatform::confirm(QWidget*, const QString& question) {
    confirmations << question;
    // With one queued no and the default left at yes, the first question gets no and later ones
    // yes.
    return confirmAnswers.isEmpty() ? defaultConfirm : confirmAnswers.takeFirst();
}

void FakePlatform::message(QWidget*, const QString& text) {
    messages << text;
}

void FakePlatform::showError(QWidget*, const QString& text) {
    errors << text;
}

void FakePlatform::beep() {
    ++beeps;
}

int FakePlatform::execModal(QDialog* dialog) {
    modalDialogs << dialog;
    // A set onModal replaces all that follows: it must show or close the dialog itself.
    if (onModal) return onModal(dialog);
    dialog->show();
    dialog->accept();
    dialog->hide();
    return QDialog::Accepted;
}

QString FakePlatform::saveFileName(QWidget*, const FileDialogRequest& request) {
    saveRequests << request;
    return nextSaveFileName;
}

QString FakePlatform::openFileName(QWidget*, const FileDialogRequest& request) {
    openRequests << request;
    return nextOpenFileName;
}

QDateTime FakePlatform::now() {
    return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime();
}

bool FakePlatform::openUrl(const QUrl& url) {
    openedUrls << url;
    // The address is recorded even when opening is set to fail.
    if (urlsOpen && whenUrlOpened) whenUrlOpened(url);
    return urlsOpen;
}

void FakePlatform::showHelp(int topic) {
    helpTopics << topic;
}

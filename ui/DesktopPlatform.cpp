#include "ui/DesktopPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "core/AppInfo.h"
#include "core/SecretServiceKeyring.h"
#include "ui/DesktopNotifier.h"
#include "ui/HelpViewer.h"

namespace {

DesktopPlatform& desktop() {
    static DesktopPlatform instance;
    return instance;
}

Platform* current = nullptr;

// "Korbos|*.kbo" becomes Qt's "Korbos (*.kbo)".
QString qtFilter(const QString& filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return result.join(QStringLiteral(";;"));
}

// What a window manager draws beside a title, at most: an icon and four buttons.
constexpr int kTitleBarButtonsWidth = 150;

// A box sizes itself to its text and buttons, so a short text ("Velkin sent!") would leave the
// window manager too little room for the title, which it cuts to "…". Its text label, which
// every resizing of the box keeps, is made wide enough for the title bar.
void leaveRoomForTitle(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout()) return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QMargins margins = box.layout()->contentsMargins();
    label->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) +
                           kTitleBarButtonsWidth - margins.left() - margins.right());
}

}  // namespace

Platform& platform() {
    return current ? *current : desktop();
}

void setPlatform(Platform* replacement) {
    current = replacement;
}

bool DesktopPlatform::confirm(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), question,
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setTextFormat(Qt::PlainText);  // the text may carry a server's words
    leaveRoomForTitle(box);
    box.exec();
    return box.clickedButton() == yes;
}

void DesktopPlatform::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, appinfo::kTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // the text may carry a server's words
    leaveRoomForTitle(box);
    box.exec();
}

void DesktopPlatform::showError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, appinfo::kTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // the text may carry a server's words
    leaveRoomForTitle(box);
    box.exec();
}

void DesktopPlatform::beep() {
    QApplication::beep();
}

int DesktopPlatform::execModal(QDialog* dialog) {
    return dialog->exec();
}

QString DesktopPlatform::saveFileName(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, request.initialPath, qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.initialPath.isEmpty()) dialog.selectFile(request.initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString DesktopPlatform::openFileName(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, request.initialPath, qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.initialPath.isEmpty()) dialog.selectFile(request.initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QDateTime DesktopPlatform::now() {
    return QDateTime::currentDateTime();
}

bool DesktopPlatform::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void DesktopPlatform::showHelp(int topic) {
    HelpViewer::instance().showTopic(topic);
}

Keyring& DesktopPlatform::passwordKeyring() {
    // Long enough to answer the keyring's own unlock prompt; reading never holds the windows.
    static SecretServiceKeyring keyring(std::chrono::seconds(30));
    return keyring;
}

ArrivalNotifier& DesktopPlatform::arrivalNotifier() {
    // Owned by the application object: it ends with it, before the bus connection does.
    static QPointer<DesktopNotifier> notifier;
    if (!notifier) notifier = new DesktopNotifier(QCoreApplication::instance());
    return *notifier;
}

#include "composer/ComposerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <iterator>

#include "core/Platform.h"
#include "ui/Look.h"
#include "ui/RefusedWindowStates.h"

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 410;
constexpr int kCommandsWidth = 320;
// The "Get Velkins..." corner at the top right of the composer area.
constexpr int kReaderWidth = 120;
constexpr int kReaderHeight = 30;
constexpr int kReaderMargin = 4;
constexpr int kHatchAlpha = 110;

// A rounded rectangle with a light-tan diagonal cross-hatch that keeps itself in the
// top right corner of its parent, under the "Get Velkins..." button.
class HatchedCorner : public QWidget {
public:
    explicit HatchedCorner(QWidget* parent) : QWidget(parent) {
        setFixedSize(kReaderWidth, kReaderHeight);
        parent->installEventFilter(this);
        placeInCorner();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) placeInCorner();
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(look::kTan);
        // A softened hatch, so the white caption above it stays readable.
        QColor hatch = look::kTan;
        hatch.setAlpha(kHatchAlpha);
        painter.setBrush(QBrush(hatch, Qt::DiagCrossPattern));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    void placeInCorner() {
        move(parentWidget()->width() - width() - kReaderMargin, kReaderMargin);
        raise();
    }
};

}  // namespace

ComposerWindow::ComposerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("composerWindow"));
    look::applyWindowLook(this);
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    new RefusedWindowStates(this, Qt::WindowMaximized | Qt::WindowFullScreen);
    buildFrame();
}

void ComposerWindow::buildFrame() {
    auto [mainPanel, mainLayout] = look::stripAndBody(this);

    auto* composerArea = new QWidget(mainPanel);
    composerArea->setObjectName(QStringLiteral("composerArea"));
    mainLayout->addWidget(composerArea, 1);

    titleStrip_ = new look::TitleStrip(mainPanel);
    auto* bottomLayout = new QHBoxLayout(titleStrip_);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    auto* commandsPanel = new QWidget(titleStrip_);
    commandsPanel->setObjectName(QStringLiteral("commandsPanel"));
    commandsPanel->setFixedWidth(kCommandsWidth);
    bottomLayout->addWidget(commandsPanel);
    mainLayout->addWidget(titleStrip_);

    auto* commands = new QHBoxLayout(commandsPanel);
    commands->setContentsMargins(0, 0, 4, 0);
    commands->setSpacing(2);
    settingsButton_ = new look::FlatButton(QStringLiteral("S&ettings"), commandsPanel, true);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    look::setHelpContext(settingsButton_, 27);
    helpButton_ = new look::FlatButton(QStringLiteral("&Help"), commandsPanel);
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    aboutButton_ = new look::FlatButton(QStringLiteral("About"), commandsPanel);
    aboutButton_->setObjectName(QStringLiteral("aboutButton"));
    quitButton_ = new look::FlatButton(QStringLiteral("&Quit"), commandsPanel);
    quitButton_->setObjectName(QStringLiteral("quitButton"));
    for (look::FlatButton* button : {settingsButton_, helpButton_, aboutButton_, quitButton_})
        commands->addWidget(button);

    buildComposerArea(composerArea);

    // Made after the composer area so that it lies above it.
    auto* hatchedCorner = new HatchedCorner(composerArea);
    hatchedCorner->setObjectName(QStringLiteral("hatchedCorner"));
    auto* cornerLayout = new QHBoxLayout(hatchedCorner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    getVelkinsButton_ = new look::FlatButton(QStringLiteral("Get Velkins..."), hatchedCorner, true);
    getVelkinsButton_->setObjectName(QStringLiteral("getVelkinsButton"));
    look::setHelpContext(getVelkinsButton_, 18);
    cornerLayout->addWidget(getVelkinsButton_);

    // The frame buttons come after the composer area's controls, never before them.
    QWidget* frameOrder[] = {resetButton_, settingsButton_, helpButton_,
                             aboutButton_, quitButton_,     getVelkinsButton_};
    for (size_t i = 1; i < std::size(frameOrder); ++i)
        setTabOrder(frameOrder[i - 1], frameOrder[i]);
    velkinText_->setFocus();

    connect(settingsButton_, &QPushButton::clicked, this, &ComposerWindow::showSettings);
    connect(helpButton_, &QPushButton::clicked, this, [] { platform().showHelp(1); });
    connect(aboutButton_, &QPushButton::clicked, this, &ComposerWindow::showAbout);
    connect(quitButton_, &QPushButton::clicked, this, &ComposerWindow::close);
    connect(getVelkinsButton_, &QPushButton::clicked, this,
            &ComposerWindow::receptionDeskRequested);
}

void ComposerWindow::setVisible(bool visible) {
    // The work of the first show belongs to the application; the later shows (after
    // "S&ettings" or "About") do nothing. It runs before the native window exists, so the stored
    // position is the frame's, as the window manager reads it, and the same corner is saved.
    const bool firstShow = visible && firstShowPending_;
    if (firstShow) {
        firstShowPending_ = false;
        emit firstShown();
        // No maximum size: the composer always opens at its minimum size, which is never stored.
        resize(minimumSize());
    }
    QWidget::setVisible(visible);
    if (firstShow) velkinText_->setFocus();
}

bool ComposerWindow::event(QEvent* event) {
    // Checked once the activation is complete, not from inside it; by then a click that
    // activated the window may have hidden it behind a dialog of its own, and the check waits
    // for the next activation.
    if (event->type() == QEvent::WindowActivate) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !QApplication::activeModalWidget()) emit settingsCheckDue();
        });
    }
    return QWidget::event(event);
}

// The window's own background acts as its title bar: pressing on it and dragging moves the
// window. Presses on controls never get here.
void ComposerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ComposerWindow::showSettings() {
    hide();
    emit settingsRequested();
    show();
}

void ComposerWindow::showAbout() {
    hide();
    emit aboutRequested();
    show();
}

void ComposerWindow::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    event->accept();
}

void ComposerWindow::setDeveloperMode(bool on) {
    hideSignatureBox_->setVisible(on);
}

void ComposerWindow::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}

ComposerSettings ComposerWindow::settings() const {
    return {y(),
            x(),
            urgentBox_->isChecked(),
            hideRecipientsBox_->isChecked(),
            hideSignatureBox_->isChecked(),
            addressField_->text(),
            velkinText_->text()};
}

void ComposerWindow::restore(const ComposerSettings& settings) {
    move(settings.left, settings.top);
    urgentBox_->setChecked(settings.urgent);
    hideRecipientsBox_->setChecked(settings.hideRecipients);
    hideSignatureBox_->setChecked(settings.hideSignature);
    addressField_->setText(settings.address);
    velkinText_->setText(settings.text);
}

/*
 * Builds a small fixed-size window with the gradient strip and one centred label for the current
 * step. A changed text is painted only once events run, which pumpMessages() brings about when the
 * caller is busy in a long operation.
 */
#include "ui/ProgressBox.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/Look.h"
#include "ui/RefusedWindowStates.h"

namespace {
constexpr int kClientWidth = 401;
constexpr int kClientHeight = 64;
// The box always appears at the same place on the screen; the program never moves it.
constexpr int kScreenLeft = 222;
constexpr int kScreenTop = 224;
}  // namespace

// CustomizeWindowHint turns off the default title bar buttons, so only those named here are
// requested.
ProgressBox::ProgressBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("progressBox"));
    setWindowTitle(QStringLiteral("msq"));
    setModal(false);
    look::applyWindowLook(this);
    setGeometry(kScreenLeft, kScreenTop, kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight);
    // The filter belongs to the box and is deleted with it.
    new RefusedWindowStates(this, Qt::WindowMinimized);

    QHBoxLayout* layout = look::stripRow(this);
    stepLabel_ = new QLabel(this);
    stepLabel_->setObjectName(QStringLiteral("stepLabel"));
    stepLabel_->setAlignment(Qt::AlignCenter);
    // The box cannot grow, so a long step stays on one line and is cut off.
    stepLabel_->setWordWrap(false);
    // Steps quote servers and subjects: their markup is shown, never obeyed.
    stepLabel_->setTextFormat(Qt::PlainText);
    stepLabel_->setFont(look::arial(13));
    layout->addWidget(stepLabel_, 1);
}

void ProgressBox::setStepText(const QString& text) {
    stepLabel_->setText(text);
}

QString ProgressBox::stepText() const {
    return stepLabel_->text();
}

void ProgressBox::showBox() {
    show();
    raise();
}

void ProgressBox::hideBox() {
    hide();
}

void pumpMessages() {
    // This runs all pending events, user input included, so handlers may run in the middle of the
    // caller's work.
    QCoreApplication::processEvents();
}

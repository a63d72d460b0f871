/*
 * Builds the progress box in code: a gradient strip at the left and a centred label beside it, in
 * a window of fixed size. The label holds the step text itself, so setStepText() and stepText()
 * need no other state.
 */
#include "app/Unit5en.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "app/Look.h"

// Null until createWindows() sets it, and null again after destroyWindows().
Tmsq* msq = nullptr;

namespace {
constexpr int kClientWidth = 401;
constexpr int kClientHeight = 64;
// The box always appears at the same place on the screen; the program never moves it.
constexpr int kScreenLeft = 222;
constexpr int kScreenTop = 224;
}  // namespace

Tmsq::Tmsq(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("msq"));
    setWindowTitle(QStringLiteral("msq"));
    setModal(false);
    look::applyWindowLook(this);
    setGeometry(kScreenLeft, kScreenTop, kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panelGauche = new QWidget(this);
    panelGauche->setObjectName(QStringLiteral("PanelGauche"));
    auto* stripLayout = new QHBoxLayout(panelGauche);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(new look::GradientStrip(panelGauche));
    layout->addWidget(panelGauche);

    cap = new QLabel(this);
    cap->setObjectName(QStringLiteral("cap"));
    cap->setAlignment(Qt::AlignCenter);
    cap->setWordWrap(false);
    cap->setFont(look::arial(13));
    // The stretch of 1 gives the label the spare width, leaving the strip at its own.
    layout->addWidget(cap, 1);
}

void Tmsq::setStepText(const QString& text) {
    cap->setText(text);
}

QString Tmsq::stepText() const {
    return cap->text();
}

void Tmsq::showBox() {
    show();
    raise();
}

void Tmsq::hideBox() {
    hide();
}

// Handles user input as well as repaints, so other handlers may run before this returns; callers
// must allow for that.
void pumpMessages() {
    QCoreApplication::processEvents();
}

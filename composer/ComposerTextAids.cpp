#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>

#include "sending/SendingRules.h"
#include "composer/ComposerWindow.h"
#include "sending/SubjectPreview.h"
#include "ui/LengthMeter.h"
#include "ui/PlainToolTip.h"

namespace {

// The meter turns to its warning colour with this many characters left.
constexpr int kWarnFrom = 10;

}  // namespace

// Beside the velkin text: what is left to type, and what the recipient will see.
void ComposerWindow::buildTextAids(QWidget* area) {
    charactersLeft_ = new LengthMeter(kVelkinTextLimit, kWarnFrom, velkinText_, area);
    charactersLeft_->setObjectName(QStringLiteral("charactersLeftLabel"));
    charactersLeft_->setAccessibleName(QStringLiteral("Characters left"));
    // Under the text field's right end, right of the options row, which ends at 384.
    charactersLeft_->setGeometry(400, 66, 97, 20);

    connect(velkinText_, &QLineEdit::textChanged, this, &ComposerWindow::showSubjectPreview);
    connect(hideSignatureBox_, &QCheckBox::toggled, this, &ComposerWindow::showSubjectPreview);
    showSubjectPreview();
}

void ComposerWindow::showSubjectPreview() {
    const QString preview = subjectPreview(velkinText_->text(), hideSignatureBox_->isChecked(),
                                           headerLanguageOf(QLocale::system().name()));
    velkinText_->setToolTip(plainToolTip(preview));
    // Read out as typed: an accessible description is never taken for markup.
    velkinText_->setAccessibleDescription(preview);
}

#include "ui/LengthMeter.h"

#include <QLineEdit>

#include "ui/Look.h"

LengthMeter::LengthMeter(int limit, int warnFrom, QLineEdit* field, QWidget* parent)
    : QLabel(parent), field_(field), limit_(limit), warnFrom_(warnFrom) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The field's own text, not the signal's: an edit the typing limit corrects signals its
    // uncorrected text last.
    connect(field, &QLineEdit::textChanged, this, &LengthMeter::follow);
    follow();
}

void LengthMeter::follow() {
    // Counted as the typing limit counts: UTF-16 units.
    left_ = limit_ - int(field_->text().size());
    setText(QString::number(left_));
    setFont(look::arial(12, left_ < 0));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, warning() ? look::kYellow : look::kTan);
    setPalette(colours);
    setToolTip(left_ < 0 ? QStringLiteral("%1 characters over the limit of %2: typing cannot "
                                          "lengthen this text")
                               .arg(-left_)
                               .arg(limit_)
                         : QStringLiteral("%1 of %2 characters left").arg(left_).arg(limit_));
}

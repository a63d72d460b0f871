#include "reception/PeriodSpin.h"

PeriodSpin::PeriodSpin(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 30);
}

QValidator::State PeriodSpin::validate(QString& input, int& pos) const {
    if (input.isEmpty()) return QValidator::Intermediate;
    bool number = false;
    const int value = input.toInt(&number);
    if (!number || input.startsWith(QLatin1Char('+')) || input.startsWith(QLatin1Char('-')))
        return QSpinBox::validate(input, pos);
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

void PeriodSpin::fixup(QString& input) const {
    if (input.isEmpty()) {
        input = QString::number(minimum());
        return;
    }
    bool number = false;
    const int value = input.toInt(&number);
    if (number) input = QString::number(std::clamp(value, minimum(), maximum()));
}

#include "reception/PeriodSpin.h"

#include <algorithm>

PeriodSpin::PeriodSpin(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 30);
}

// Any text may be typed: what it means is settled when the typing ends, in fixup.
QValidator::State PeriodSpin::validate(QString& input, int&) const {
    bool number = false;
    const int value = input.toInt(&number);
    return number && value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                              : QValidator::Intermediate;
}

void PeriodSpin::fixup(QString& input) const {
    if (input.trimmed().isEmpty()) {
        input = QString::number(minimum());
        return;
    }
    bool number = false;
    const qlonglong typed = input.toLongLong(&number);
    input = QString::number(number ? std::clamp<qlonglong>(typed, minimum(), maximum()) : value());
}

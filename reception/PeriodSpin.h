#pragma once

#include <QSpinBox>

// Whole minutes from 0 to 30: a typed value beyond the range (a negative one too) is brought
// into it, an empty field reads as 0, and any other text falls back to the previous value.
class PeriodSpin : public QSpinBox {
    Q_OBJECT
public:
    explicit PeriodSpin(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

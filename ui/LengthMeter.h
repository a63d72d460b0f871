#pragma once

#include <QLabel>

class QLineEdit;

// A small label beside a one-line field: how many characters the field has left of its limit,
// in a warning colour from `warnFrom` left, and as a negative count the excess of a longer text
// placed by the program.
class LengthMeter : public QLabel {
public:
    LengthMeter(int limit, int warnFrom, QLineEdit* field, QWidget* parent);

    int charactersLeft() const { return left_; }
    bool warning() const { return left_ <= warnFrom_; }

private:
    void follow();

    QLineEdit* field_;
    int limit_;
    int warnFrom_;
    int left_ = 0;
};

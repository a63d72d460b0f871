#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Keeps what the user types, pastes or drops into a one-line field within a maximum length.
// Text set by the program is never cut: a longer one stays whole, and the user can shorten it
// but not lengthen it.
class TypingLimit : public QObject {
public:
    TypingLimit(int maximum, QLineEdit* field);

private:
    void limitEdit();

    int maximum_;
    QLineEdit* field_;
    QString before_;  // the field's text before the user's edit
};

#include "composer/TypingLimit.h"

#include <QLineEdit>

// A validator cannot serve here: the line edit runs it on setText too, so it would cut the
// program's own long texts. textEdited only follows the user's edits.
TypingLimit::TypingLimit(int maximum, QLineEdit* field)
    : QObject(field), maximum_(maximum), field_(field), before_(field->text()) {
    connect(field, &QLineEdit::textEdited, this, &TypingLimit::limitEdit);
    // The field's own text, not the signal's: a corrected edit signals its uncorrected text last.
    connect(field, &QLineEdit::textChanged, this, [this] { before_ = field_->text(); });
}

void TypingLimit::limitEdit() {
    const QString text = field_->text();
    const int length = int(text.size());
    if (length <= maximum_ || length <= before_.size()) return;
    const int excess = length - maximum_;
    const int cursor = field_->cursorPosition();
    if (before_.size() >= maximum_ || cursor < excess) {
        // Nothing more fits, or the edit was no insertion at the cursor: undo it whole.
        const int restoredCursor = std::min(cursor, int(before_.size()));
        field_->setText(before_);
        field_->setCursorPosition(restoredCursor);
        return;
    }
    // Keep as much of the inserted text as fits: it lies just before the cursor.
    field_->setText(QString(text).remove(cursor - excess, excess));
    field_->setCursorPosition(cursor - excess);
}

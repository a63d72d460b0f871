#include "ui/TypingLimit.h"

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
    // A text set longer by the program may be shortened, never lengthened.
    const int limit = std::max(maximum_, int(before_.size()));
    if (length <= limit) return;
    const int excess = length - limit;
    const int cursor = field_->cursorPosition();
    // The inserted text ends at the cursor and starts after what the edit left of the old start
    // (an insertion may have replaced a selection).
    int keptStart = 0;
    const int maxKept = std::min(cursor, int(before_.size()));
    while (keptStart < maxKept && text[keptStart] == before_[keptStart]) ++keptStart;
    if (cursor - keptStart < excess) {
        // Not an insertion at the cursor, or too short to cut: undo the edit whole.
        const int restoredCursor = std::min(cursor, int(before_.size()));
        field_->setText(before_);
        field_->setCursorPosition(restoredCursor);
        return;
    }
    // Keep as much of the inserted text as fits: its end goes.
    field_->setText(QString(text).remove(cursor - excess, excess));
    field_->setCursorPosition(cursor - excess);
}

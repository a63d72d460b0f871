#include "ui/OneLineField.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// A validator, because the line edit runs it on every change, the program's setText included.
class LineBreaksToBlanks : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        for (QChar& c : input)
            if (c == u'\r' || c == u'\n' || c == QChar(0)) c = u' ';
        return Acceptable;
    }
};

}  // namespace

void keepOnOneLine(QLineEdit* field) {
    field->setValidator(new LineBreaksToBlanks(field));
}

#pragma once

#include <QString>
#include <stdexcept>

// A failure of a mail session. text() is exactly what the user is shown; serverLine() is the
// server's own reply line when the failure came from a reply (untrusted text, kept apart).
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& text, const QString& serverLine = {})
        : std::runtime_error(text.toStdString()), text_(text), serverLine_(serverLine) {}

    const QString& text() const { return text_; }
    const QString& serverLine() const { return serverLine_; }

private:
    QString text_;
    QString serverLine_;
};

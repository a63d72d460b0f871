#pragma once

#include <optional>

#include "composer/VelkinSend.h"

// The send as a script runs it: the values are given, nothing is asked, the step texts go to
// standard error when verbose, and the failure is kept for the exit status.
class ConsoleSending : public WindowlessSendingUi {
public:
    ConsoleSending(const SendValues& values, bool verbose)
        : WindowlessSendingUi(values), verbose_(verbose) {}

    const std::optional<MailError>& failure() const { return failure_; }

    void setStepText(const QString& text) override;
    void showMessage(const QString&) override {}
    void showError(const QString& text) override;
    void reportFailure(const MailError& error) override;

private:
    bool verbose_;
    std::optional<MailError> failure_;
};

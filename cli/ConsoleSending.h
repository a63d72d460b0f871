#pragma once

#include <optional>

#include "composer/VelkinSend.h"

// The send as a script runs it: the values are given, nothing is asked, the step texts go to
// standard error when verbose, and the failure is kept for the exit status.
class ConsoleSending : public SendingUi {
public:
    ConsoleSending(const SendValues& values, bool verbose) : values_(values), verbose_(verbose) {}

    const std::optional<MailError>& failure() const { return failure_; }

    void checkSettings() override {}
    SendValues readValues() override { return values_; }
    bool confirm(const QString&) override { return true; }
    void setComposerEnabled(bool) override {}
    void setStepText(const QString& text) override;
    void showProgress() override {}
    void hideProgress() override {}
    void pumpMessages() override {}
    void setSendEnabled(bool) override {}
    void setSendToListEnabled(bool) override {}
    void reapplySendRule() override {}
    bool pop3LoginDone() const override { return false; }
    void setPop3LoginDone() override {}
    void showMessage(const QString&) override {}
    void showError(const QString& text) override;
    void reportFailure(const MailError& error) override;

private:
    SendValues values_;
    bool verbose_;
    std::optional<MailError> failure_;
};

/*
 * Decides from plain values which composer buttons are enabled, without touching a widget.
 */
#include "sending/SendingRules.h"

bool addressTestPasses(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Only the first at sign counts: "a@" fails, while "@b" passes.
    return at >= 0 && at != address.size() - 1;
}

bool settingsComplete(const QString& senderAddress, const QString& smtpServer) {
    return !senderAddress.isEmpty() && !smtpServer.isEmpty();
}

SendButtonStates enablingRule(const QString& text, const QString& address, RecipientMode mode,
                              bool settingsAreComplete) {
    // The list and book buttons need no text; sending needs it as well.
    const bool ready =
        addressTestPasses(address) && settingsAreComplete && mode == RecipientMode::Unique;
    return {ready && !text.isEmpty(), ready};
}

ListButtonStates modeSwitchRule(RecipientMode mode, bool settingsAreComplete, int listEntries) {
    const bool many = mode == RecipientMode::Many;
    return {many && settingsAreComplete, many && listEntries > 0};
}

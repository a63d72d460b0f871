/*
 * Drops blank steps and shows the others only when verbose; errors are shown regardless, and
 * reportFailure() keeps the last one.
 */
#include "cli/ConsoleSending.h"

#include "cli/Console.h"

void ConsoleSending::setStepText(const QString& text) {
    const QString step = text.trimmed();
    if (verbose_ && !step.isEmpty()) printError(step);
}

void ConsoleSending::showError(const QString& text) {
    printError(text);
}

void ConsoleSending::reportFailure(const MailError& error) {
    failure_ = error;
    showError(error.text());
}

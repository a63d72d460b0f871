/*
 * Writes the status text as it comes, blank ones included, when verbose.
 */
#include "cli/ConsoleDesk.h"

#include "cli/Console.h"

void ConsoleDesk::setStatus(const QString& text) {
    if (verbose_) printError(text);
}

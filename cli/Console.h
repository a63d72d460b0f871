#pragma once

#include <QString>

// Standard output and standard error, in the locale's encoding, one line at a time.
void printLine(const QString& text);
void printError(const QString& text);

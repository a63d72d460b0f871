/*
 * Adds the line end to a text and flushes at once, so lines of both streams keep their order on a
 * terminal.
 */
#include "cli/Console.h"

#include <cstdio>

namespace {

void write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void printLine(const QString& text) {
    write(stdout, text);
}

void printError(const QString& text) {
    write(stderr, text);
}

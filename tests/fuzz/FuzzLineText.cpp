// Reads arbitrary address book and saved list files: the lines read never hold a line break
// or a NUL, and are written and read back unchanged.
#include <cstdlib>

#include "core/LineText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = readLineText(bytes);
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) ||
            line.contains(QChar(0)))
            std::abort();
    if (readLineText(writeLineText(lines)) != lines) std::abort();
    return 0;
}

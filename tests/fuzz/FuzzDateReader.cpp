// Reads arbitrary Date values: every one gives a date-time in the local offset, never a crash.
#include <cstdlib>

#include "mail/HeaderReading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime read = readDate(bytes, 3600);
    if (!read.isValid() || read.offsetFromUtc() != 3600) std::abort();
    return 0;
}

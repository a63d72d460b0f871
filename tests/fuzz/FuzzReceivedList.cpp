// Reads arbitrary received list files: what was read is written and read back unchanged.
#include <cstdlib>

#include "receiving/ReceivedListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ReceivedRow> rows = readReceivedList(bytes);
    if (readReceivedList(writeReceivedList(rows)) != rows) std::abort();
    return 0;
}

// Reads arbitrary received list files: what was read is written and read back unchanged and
// whole.
#include <cstdlib>

#include "receiving/ReceivedListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ReceivedRow> rows = readReceivedList(bytes).rows;
    const ReceivedListRead again = readReceivedList(writeReceivedList(rows));
    if (!again.damage.isEmpty() || again.rows != rows) std::abort();
    return 0;
}

// Reads arbitrary groups files: the nodes read (up to any error) are written and read back
// unchanged and without an error.
#include <cstdlib>

#include "core/TreeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const TreeTextResult read = readTreeText(bytes);
    const TreeTextResult again = readTreeText(writeTreeText(read.roots));
    if (!again.error.isEmpty() || again.roots != read.roots) std::abort();
    return 0;
}

// Reads the program's keys from arbitrary settings files, then writes one key: it reads back as
// written, and a neighbouring key keeps its value.
#include <cstdlib>

#include "core/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* const keys[][2] = {
        {"Message", "FenTop"},        {"Message", "De"},
        {"Message", "SMTPp"},         {"Message", "sujet"},
        {"Receptionen.", "FenWidth"}, {"Reception", "postab1"},
    };
    for (const auto& [section, key] : keys) {
        if (const auto value = profileValue(bytes, section, key))
            profileInteger(profileString(*value));
    }
    // The value written comes from the input too, so it can hold anything a line cannot.
    const QByteArray value = bytes.left(64);
    const QByteArray written = withProfileValue(bytes, "Message", "sujet", value);
    if (profileValue(written, "Message", "sujet") != valueReadBack(value)) std::abort();
    if (profileValue(written, "Message", "De") != profileValue(bytes, "Message", "De"))
        std::abort();
    return 0;
}

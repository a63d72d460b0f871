// Decodes arbitrary header values, and checks that encoding any typed text decodes back to it
// and folds into lines that are never empty.
#include <cstdlib>

#include "mail/HeaderEncoding.h"
#include "mail/HeaderReading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeEncodedWords(bytes);

    // A typed text holds no line breaks (they become blanks) and a plain word that already
    // looks like an encoded word is taken for one by any reader.
    if (size < 2 || bytes.contains('\r') || bytes.contains('\n') || bytes.contains("=?")) return 0;
    const auto language = HeaderLanguage(data[0] % 5);
    const QString text = QString::fromUtf8(bytes.mid(1));
    const QByteArray encoded = encodeHeaderText(text, language);
    if (decodeEncodedWords(encoded) != text) std::abort();
    for (const QByteArray& line : foldHeaderLine("Subject: " + encoded))
        if (line.trimmed().isEmpty()) std::abort();
    return 0;
}

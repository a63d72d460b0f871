// Feeds arbitrary bytes as a TOP answer and a STAT reply: nothing may crash, hang or grow
// past the header limits.
#include <cstdlib>

#include "mail/HeaderReading.h"
#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/Pop3Answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> lines;
    TopAnswerReader reader(lines);
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (reader.feed(line) != TopAnswerReader::Progress::NeedMore) break;
    }
    if (lines.size() > kMaxHeaderLines) std::abort();
    const HeaderFields fields = deriveHeaderFields(lines, 3600);
    for (const QChar c : fields.subject + fields.from.name + fields.from.address)
        // Line breaks and other control characters must never reach the list; a tab may.
        if (c.unicode() < 32 && c != QLatin1Char('\t')) std::abort();
    try {
        messageCountFromStat(bytes.left(bytes.indexOf('\n')));
    } catch (const MailError&) {
    }
    return 0;
}

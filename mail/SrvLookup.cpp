#include "mail/SrvLookup.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>

namespace {

// Each server of resolv.conf asked once more after two seconds: a lookup that gets no answer
// gives up within a few seconds, well before the discovery's own bound would cut it.
constexpr int kRetransmitSeconds = 2;
constexpr int kRetries = 1;
// The largest answer over UDP with EDNS, the most a handful of SRV records can fill.
constexpr int kAnswerBytes = 4096;

bool underSpecialUseDomain(const QString& name) {
    const QString lower = name.toLower();
    for (const QLatin1String domain : {QLatin1String("invalid"), QLatin1String("localhost")})
        if (lower == domain || lower.endsWith(QLatin1Char('.') + domain) ||
            lower.endsWith(QLatin1Char('.') + domain + QLatin1Char('.')))
            return true;
    return false;
}

QList<SrvRecord> recordsOfAnswer(const unsigned char* answer, int length) {
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) return {};
    QList<SrvRecord> records;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_srv ||
            ns_rr_rdlen(record) < 3 * NS_INT16SZ + 1)
            continue;
        const unsigned char* data = ns_rr_rdata(record);
        char target[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 3 * NS_INT16SZ, target,
                      sizeof target) < 0)
            continue;
        SrvRecord srv;
        srv.priority = quint16(ns_get16(data));
        srv.weight = quint16(ns_get16(data + NS_INT16SZ));
        srv.port = quint16(ns_get16(data + 2 * NS_INT16SZ));
        // The root, written "." in zone files, expands to an empty name.
        srv.target = target[0] ? QString::fromLatin1(target) : QStringLiteral(".");
        records.append(srv);
    }
    return records;
}

}  // namespace

SrvLookup systemSrvLookup() {
    return [](const QString& name) -> QList<SrvRecord> {
        if (underSpecialUseDomain(name)) return {};
        const QByteArray query = name.toLatin1();
        struct __res_state state {};
        if (res_ninit(&state) != 0) return {};
        state.retrans = kRetransmitSeconds;
        state.retry = kRetries;
        unsigned char answer[kAnswerBytes];
        const int length =
            res_nquery(&state, query.constData(), ns_c_in, ns_t_srv, answer, sizeof answer);
        res_nclose(&state);
        if (length <= 0) return {};
        return recordsOfAnswer(answer, std::min<int>(length, sizeof answer));
    };
}

QList<SrvRecord> recordsInOrder(const QList<SrvRecord>& records) {
    QList<SrvRecord> usable;
    for (const SrvRecord& record : records) {
        if (record.target == QLatin1String(".")) return {};
        if (!record.target.isEmpty() && record.port != 0) usable.append(record);
    }
    std::stable_sort(usable.begin(), usable.end(), [](const SrvRecord& a, const SrvRecord& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
    return usable;
}

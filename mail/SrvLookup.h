#pragma once

#include <QList>
#include <QString>
#include <functional>

// One DNS SRV record (RFC 2782): where a service of a domain is offered.
struct SrvRecord {
    QString target;  // a host name; "." means the service is not offered there
    quint16 port = 0;
    quint16 priority = 0;
    quint16 weight = 0;
};

// The SRV records of a name ("_submissions._tcp.example.org"), in the answer's order; none when
// the name has none or the lookup failed. Blocking; it need not end quickly: the caller bounds
// its wait.
using SrvLookup = std::function<QList<SrvRecord>(const QString& name)>;

// The system's resolver (its resolv.conf), each query given a short time-out. Names under the
// special-use domains "invalid" and "localhost" (RFC 6761) get none without a query.
SrvLookup systemSrvLookup();

// The records a client tries, in order: the lowest priority first, and among equal priorities
// the heavier first (RFC 2782 leaves the choice among equals to chance; a fixed order keeps a
// discovery repeatable). None when a record's target is "." (the service is decidedly not
// offered, RFC 2782) or the records hold no usable target.
QList<SrvRecord> recordsInOrder(const QList<SrvRecord>& records);

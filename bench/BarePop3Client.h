#pragma once

#include <QString>

// The baselines of the header benchmarks: a plain socket, no parsing, each TOP answer only read
// to its "." line. Both throw std::runtime_error on anything unexpected. With a trusted
// authorities file they upgrade with STLS first and go on over TLS (OpenSSL, nothing checked
// beyond the certificate chain).

// One TOP per round trip.
void readWithBareClient(quint16 port, const QString& address, int count,
                        const QString& tlsAuthorities = {});
// Up to `window` TOP commands in flight, topped up in one write once half are answered.
void readWithBarePipelinedClient(quint16 port, const QString& address, int count, int window,
                                 const QString& tlsAuthorities = {});

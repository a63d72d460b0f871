#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "mail/FoundServers.h"
#include "mail/LineTransport.h"
#include "mail/SrvLookup.h"

// Finding the SMTP and POP3 servers of an address from its domain, in this order, each step only
// for what the steps before left unfound, stopping once both are found:
//  1. the provider's autoconfig file, https://autoconfig.<domain>/mail/config-v1.1.xml
//     (?emailaddress=<address>), then https://<domain>/.well-known/autoconfig/mail/
//     config-v1.1.xml: certificate checked, so trusted for everything it says (hosts, ports,
//     security, user names, log-in kind, OAuth issuer);
//  2. the DNS SRV records (RFC 6186) _submissions._tcp and _pop3s._tcp (TLS from the first
//     byte, which RFC 8314 prefers), then _submission._tcp and _pop3._tcp: trusted for the host
//     and port; the user name is the address, the log-in a password;
//  3. a probe of smtp.<domain> and mail.<domain> on 465 then 587, and of pop.<domain>,
//     pop3.<domain> and mail.<domain> on 995 then 110, all at once: the first in that order that
//     answers over TLS with an accepted certificate, else the first that answers at all;
//  4. as a last resort, http://autoconfig.<domain>/mail/config-v1.1.xml in the clear, without the
//     address: trusted for host names and ports only, and only for hosts within the address's
//     domain that a probe then reaches over TLS with an accepted certificate. Its user names,
//     log-in kinds and issuer are ignored: the address and a password are used.
// Nothing is sent to a mail server but what a probe sends (its greeting's answer and the
// capability commands, "Quit"); never a user name or a password.

struct DiscoveryTimes {
    std::chrono::milliseconds autoconfigRequest{4'000};  // each https or http request, whole
    std::chrono::milliseconds srvLookups{3'000};         // the four lookups, together
    std::chrono::milliseconds probes{5'000};             // all the probes of a step, together
    // The whole discovery: no step starts after it, and a step's own time is cut to what is left.
    std::chrono::milliseconds whole{25'000};
};

struct DiscoveryNetwork {
    // The connections, for the requests and the probes; socket transports when none is given.
    std::function<std::unique_ptr<LineTransport>(int timeoutMs)> makeTransport;
    SrvLookup lookUpSrv = systemSrvLookup();
    // Authorities trusted beside the system's (PEM); empty for the system's alone.
    QString authoritiesFile;
};

// Blocking; meant for a worker thread. Within an off-thread call, stopping the work ends it at
// once with what was found so far. Throws MailError when the address has no usable domain.
DiscoveredSetup discoverServers(const QString& address, const DiscoveryNetwork& network = {},
                                const DiscoveryTimes& times = {});

// The text a discovery fails with for an address it cannot start from.
QString unusableAddressText(const QString& address);

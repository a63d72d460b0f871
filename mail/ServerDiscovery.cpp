/*
 * Finds the SMTP and POP3 servers for a mail address by trying sources in turn until both are
 * known, the caller stops the work or the time is up. The order is two configuration files over
 * https, SRV records, probes of usual host names, and last a file over plain http. Each step asks
 * only for the protocols still missing, stores what it finds in the shared setup and adds a line
 * to its list of things tried. Servers from https files and SRV records are taken without
 * contacting them; those from guessed names or plain http must first answer a probe. A single
 * deadline, set when the search begins, caps the time limit of each step.
 */
#include "mail/ServerDiscovery.h"

#include <QUrl>
#include <algorithm>
#include <vector>

#include "core/OffThread.h"
#include "mail/HttpClient.h"
#include "mail/ServerProbe.h"
#include "mail/TimeBound.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A provider's file is a few kilobytes; anything much larger is not one.
constexpr qsizetype kMaxConfigBytes = 128 * 1024;

// One SRV service to ask for: the label put before the domain, and what a record found under it
// means.
struct SrvService {
    const char* prefix;
    MailProtocol protocol;
    Security security;
};

// Implicit TLS first (RFC 8314), then the services that start it with a command.
constexpr SrvService kSrvServices[] = {
    {"_submissions._tcp.", MailProtocol::Smtp, Security::Tls},
    {"_submission._tcp.", MailProtocol::Smtp, Security::StartTls},
    {"_pop3s._tcp.", MailProtocol::Pop3, Security::Tls},
    {"_pop3._tcp.", MailProtocol::Pop3, Security::StartTls},
};

// A host name prefix worth guessing for a protocol; "mail." stands in the table once for each
// protocol.
struct UsualName {
    MailProtocol protocol;
    const char* prefix;
};

// Order is preference: among equally good answers on the same port, fromProbes() takes the name
// listed first.
constexpr UsualName kUsualNames[] = {
    {MailProtocol::Smtp, "smtp."}, {MailProtocol::Smtp, "mail."}, {MailProtocol::Pop3, "pop."},
    {MailProtocol::Pop3, "pop3."}, {MailProtocol::Pop3, "mail."},
};

// A server worth a connection: where it is and how the field would name it.
struct Candidate {
    MailProtocol protocol;
    QString host;
    quint16 port;
    Security security;
    QString field;
};

// Lower is better; configCandidates() sorts by it.
int securityRank(Security security) {
    return security == Security::Tls ? 0 : security == Security::StartTls ? 1 : 2;
}

// "0.3", "4", "25": what a person reads in a time-out.
QString seconds(milliseconds time) {
    return QString::number(double(time.count()) / 1000.0, 'g', 2);
}

// "Mail.Example.org." and "mail.example.org" name the same host; this makes them equal as text.
QString hostWithoutRoot(const QString& host) {
    return host.endsWith(QLatin1Char('.')) ? host.chopped(1).toLower() : host.toLower();
}

bool stopped() {
    // Without a stop object for the current work there is nothing to ask, and the search runs on.
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    return stop && stop->stopped();
}

// One search, meant for a single run(). It holds references to the network and the times, so both
// must outlive it, and the deadline counts from construction, not from run().
class Discovery {
public:
    Discovery(const QString& address, const QString& domain, const DiscoveryNetwork& network,
              const DiscoveryTimes& times)
        : network_(network), times_(times), deadline_(Clock::now() + times.whole) {
        setup_.address = address;
        setup_.domain = domain;
    }

    DiscoveredSetup run() {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(setup_.address));
        const QList<std::function<void()>> steps = {
            [&] {
                // Both values go into one arg() call, which replaces them in a single pass. With
                // two calls in a row, a "%40" in the encoded address could be taken for a place
                // marker.
                fromHttps(
                    QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml?emailaddress=%2")
                        .arg(setup_.domain, encoded),
                    FoundBy::Autoconfig);
            },
            [&] {
                fromHttps(QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml")
                              .arg(setup_.domain),
                          FoundBy::WellKnown);
            },
            [&] { fromSrvRecords(); },
            [&] { fromProbes(); },
            // In the clear, the address stays home: anyone on the path could read it.
            [&] {
                fromClearHttp(
                    QStringLiteral("http://autoconfig.%1/mail/config-v1.1.xml").arg(setup_.domain));
            },
        };
        for (const auto& step : steps) {
            // Looked at only between steps; a step under way is held by its own time limit. A stop
            // by the caller leaves no line among those tried, running out of time does.
            if (setup_.complete() || stopped()) break;
            if (left() <= milliseconds(0)) {
                setup_.tried << QStringLiteral("stopped: the search may take %1 s in all")
                                    .arg(seconds(times_.whole));
                break;
            }
            step();
        }
        // May be incomplete: whatever was found before the loop ended is returned, along with the
        // lines on what was tried.
        return setup_;
    }

private:
    milliseconds left() const {
        return std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    }
    // The smaller of the step's own limit and the time left: a 5 s step with 3 s to go gets 3 s.
    // Past the deadline it is 0, never negative.
    milliseconds budget(milliseconds step) const {
        return std::max(milliseconds(0), std::min(step, left()));
    }

    std::unique_ptr<LineTransport> transport(milliseconds timeout) const {
        // budget() can come down to 0, so at least 1 ms is passed on.
        const int timeoutMs = int(std::max<qint64>(timeout.count(), 1));
        return network_.makeTransport ? network_.makeTransport(timeoutMs)
                                      : makeSocketTransport(timeoutMs);
    }

    // Carries only the authorities file; the rest keeps its defaults, as nothing is remembered yet
    // of servers that are just being looked for.
    TlsTrust trust() const {
        TlsTrust trust;
        trust.authoritiesFile = network_.authoritiesFile;
        return trust;
    }

    // A reference into the setup, so that assigning to it fills in the server.
    std::optional<FoundServer>& slot(MailProtocol protocol) {
        return protocol == MailProtocol::Smtp ? setup_.smtp : setup_.pop3;
    }

    // Asked afresh by each step, which keeps a later, weaker source from replacing a server found
    // earlier.
    QList<MailProtocol> missing() const {
        QList<MailProtocol> protocols;
        if (!setup_.smtp) protocols << MailProtocol::Smtp;
        if (!setup_.pop3) protocols << MailProtocol::Pop3;
        return protocols;
    }

    bool withinDomain(const QString& host) const {
        const QString name = hostWithoutRoot(host);
        // The dot matters: for example.org it lets in "mail.example.org" but not "notexample.org".
        return name == setup_.domain || name.endsWith(QLatin1Char('.') + setup_.domain);
    }

    // The file at `url`, read as a clientConfig; none, with the reason among the steps tried,
    // when there is none to read.
    std::optional<ClientConfig> fetchConfig(const QUrl& url, bool clear) {
        // The query holds the user's address; it is dropped from the text shown.
        const QString shown = url.toDisplayString(QUrl::RemoveQuery);
        const milliseconds time = budget(times_.autoconfigRequest);
        HttpRequest request;
        request.url = url;
        request.accept = "application/xml, text/xml";
        HttpOptions options;
        options.timeoutMs = int(std::max<qint64>(time.count(), 1));
        options.trust = trust();
        options.makeTransport = network_.makeTransport;
        options.maxBodyBytes = kMaxConfigBytes;
        options.clearBeyondLoopback = clear;
        HttpResponse response;
        QString failure;
        // A MailError becomes text inside the task and is dealt with after it. The result is
        // looked at only when the task ended in time; otherwise neither the response nor the
        // failure is read.
        const bool inTime = runAllWithin(time, {[&] {
                                             try {
                                                 response = sendHttpRequest(request, options);
                                             } catch (const MailError& error) {
                                                 failure = error.text();
                                             }
                                         }});
        if (!inTime) {
            setup_.tried << QStringLiteral("%1: no answer within %2 s").arg(shown, seconds(time));
            return std::nullopt;
        }
        if (!failure.isEmpty()) {
            setup_.tried << shown + QStringLiteral(": ") + failure;
            return std::nullopt;
        }
        // Only 200 will do; any other status ends this source with a note, and the search goes on
        // with the next one.
        if (response.status != 200) {
            setup_.tried << QStringLiteral("%1: HTTP status %2").arg(shown).arg(response.status);
            return std::nullopt;
        }
        try {
            return readClientConfig(response.body, setup_.address);
        } catch (const MailError& error) {
            setup_.tried << shown + QStringLiteral(": ") + error.text();
            return std::nullopt;
        }
    }

    // The file's usable servers of a protocol, the most secure first, in the file's order
    // among equals.
    QList<std::pair<ConfigServer, QString>> configCandidates(const ClientConfig& config,
                                                             MailProtocol protocol) const {
        QList<std::pair<ConfigServer, QString>> candidates;
        for (const ConfigServer& server : config.servers) {
            if (server.protocol != protocol) continue;
            // A server whose host, port and security cannot be put into a server field is left out
            // here, so callers always have a field to store.
            if (const std::optional<QString> field =
                    serverFieldFor(protocol, server.host, server.port, server.security))
                candidates.append({server, *field});
        }
        // The stable sort keeps the file's own preference: STARTTLS, TLS a, TLS b comes out as TLS
        // a, TLS b, STARTTLS.
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            return securityRank(a.first.security) < securityRank(b.first.security);
        });
        return candidates;
    }

    // The one place where a server is stored. It overwrites without asking, so callers go through
    // missing() or check the slot first.
    void noteFound(const FoundServer& found) {
        setup_.tried << QStringLiteral("%1: %2 server %3")
                            .arg(found.origin, protocolName(found.protocol), found.field);
        slot(found.protocol) = found;
    }

    void noteNothingUsable(const QString& origin) {
        setup_.tried << origin + QStringLiteral(": no POP3 or SMTP server the program can use");
    }

    // Certificate checked: everything the file says holds.
    void fromHttps(const QString& address, FoundBy foundBy) {
        const QUrl url(address);
        const std::optional<ClientConfig> config = fetchConfig(url, false);
        if (!config) return;
        const QString origin = url.toDisplayString(QUrl::RemoveQuery);
        bool any = false;
        // The list is made once, before the loop, so storing a server inside the loop does not
        // disturb it.
        for (const MailProtocol protocol : missing()) {
            const auto candidates = configCandidates(*config, protocol);
            if (candidates.isEmpty()) continue;
            // The candidates are sorted, so the first is the most secure one. It is taken on the
            // file's word, with no probe.
            const auto& [server, field] = candidates.constFirst();
            // Where the file's user name pattern gives no name, the full address serves. The
            // issuer is kept only for an OAuth log-in, as it means nothing to the others.
            noteFound(
                {.protocol = protocol,
                 .field = field,
                 .security = server.security,
                 .user = userNameFor(server.userPattern, setup_.address).value_or(setup_.address),
                 .login = server.login,
                 .oauthIssuer = server.login == LoginKind::OAuth ? config->oauthIssuer : QString(),
                 .foundBy = foundBy,
                 .origin = origin});
            any = true;
        }
        if (!any) noteNothingUsable(origin);
    }

    // Looks up the services of all missing protocols together, then goes through the answers in
    // table order, so the result does not depend on which answer came first.
    void fromSrvRecords() {
        const milliseconds time = budget(times_.srvLookups);
        const QList<MailProtocol> wanted = missing();
        std::vector<QList<SrvRecord>> answers(std::size(kSrvServices));
        // Not vector<bool>: that packs neighbours into shared bytes, and lookups running at once
        // would race on them. Here each one writes only its own element.
        std::vector<char> answered(std::size(kSrvServices), 0);
        std::vector<std::function<void()>> lookups;
        for (std::size_t i = 0; i < std::size(kSrvServices); ++i) {
            if (!wanted.contains(kSrvServices[i].protocol)) continue;
            const QString name = QLatin1String(kSrvServices[i].prefix) + setup_.domain;
            // The inner lookup holds only copies of the function and the name, so it touches
            // nothing of this search should it go on after the wait for it ends.
            lookups.push_back([&, i, name, lookUp = network_.lookUpSrv] {
                if (const auto records = waitAbandonably<QList<SrvRecord>>(
                        [lookUp, name] { return lookUp(name); })) {
                    answers[i] = *records;
                    answered[i] = 1;
                }
            });
        }
        runAllWithin(time, lookups);
        for (std::size_t i = 0; i < std::size(kSrvServices); ++i) {
            const SrvService& service = kSrvServices[i];
            // Once "_submissions" has filled the SMTP slot, "_submission" is passed over without a
            // note, even if it answered.
            if (!wanted.contains(service.protocol) || slot(service.protocol)) continue;
            const QString name = QLatin1String(service.prefix) + setup_.domain;
            // Silence is told apart from an answer without a usable record, which is noted as
            // "none" below.
            if (!answered[i]) {
                setup_.tried
                    << QStringLiteral("%1: no answer within %2 s").arg(name, seconds(time));
                continue;
            }
            std::optional<FoundServer> found = fromSrvAnswer(service, answers[i]);
            if (!found) {
                setup_.tried << name + QStringLiteral(": none");
                continue;
            }
            // fromSrvAnswer() sees only the records, so the name they were found under is added
            // here.
            found->origin = name;
            noteFound(*found);
        }
    }

    std::optional<FoundServer> fromSrvAnswer(const SrvService& service,
                                             const QList<SrvRecord>& records) const {
        // The first record that gives a usable field wins; its server is not contacted. A target
        // of "." (service not offered, RFC 2782) is an empty name by the time it is checked.
        for (const SrvRecord& record : recordsInOrder(records)) {
            const QString host = hostWithoutRoot(record.target);
            if (!isUsableHostName(host)) continue;
            const std::optional<QString> field =
                serverFieldFor(service.protocol, host, record.port, service.security);
            if (!field) continue;
            return FoundServer{.protocol = service.protocol,
                               .field = *field,
                               .security = service.security,
                               .user = setup_.address,
                               .foundBy = FoundBy::SrvRecord};
        }
        return std::nullopt;
    }

    // Every candidate probed at once; what each showed, in the candidates' order.
    std::vector<ProbeResult> probeAll(const QList<Candidate>& candidates) {
        // Worked out once: the probes run side by side, so each gets the full time rather than a
        // share of it.
        const milliseconds time = budget(times_.probes);
        // Sized before any probe starts. Each probe writes only the element with its own index,
        // and the vector must not grow meanwhile.
        std::vector<ProbeResult> results(candidates.size());
        std::vector<std::function<void()>> probes;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            probes.push_back([&, i] {
                const Candidate& candidate = candidates[i];
                results[i] =
                    probeServer(candidate.field, candidate.protocol, trust(), transport(time));
            });
        runAllWithin(time, probes);
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const ProbeResult& result = results[i];
            // The order of the tests matters, the best outcome first. A result still at its
            // defaults, with no answer and no failure, belongs to a probe that did not finish in
            // time.
            const QString outcome =
                result.secure     ? QStringLiteral("answers over TLS")
                : result.answered ? QStringLiteral("answers without TLS")
                : result.failure  ? result.failure->text()
                                  : QStringLiteral("no answer within %1 s").arg(seconds(time));
            setup_.tried << QStringLiteral("%1 (%2): %3")
                                .arg(endpointText({candidates[i].host, candidates[i].port}),
                                     protocolName(candidates[i].protocol), outcome);
        }
        return results;
    }

    // The log-in to suggest from the mechanisms a probe saw. POP3 is always given the password;
    // for SMTP a password mechanism wins over OAuth when both are offered.
    static LoginKind loginOffered(MailProtocol protocol, const QStringList& mechanisms) {
        if (protocol == MailProtocol::Pop3) return LoginKind::Password;
        const auto offers = [&](const char* name) {
            return mechanisms.contains(QLatin1String(name));
        };
        if (offers("LOGIN") || offers("PLAIN")) return LoginKind::Password;
        if (offers("OAUTHBEARER") || offers("XOAUTH2")) return LoginKind::OAuth;
        // No mechanism at all means the server asks for no log-in. A list of others only, such as
        // CRAM-MD5 alone, still suggests a password.
        return mechanisms.isEmpty() ? LoginKind::None : LoginKind::Password;
    }

    // Guesses hosts from the usual names, probes them all together and picks one for each
    // protocol. With both protocols missing that is 10 probes: 2 ports by 2 names for SMTP, 2 by 3
    // for POP3.
    void fromProbes() {
        QList<Candidate> candidates;
        for (const MailProtocol protocol : missing()) {
            const bool smtp = protocol == MailProtocol::Smtp;
            // The TLS port comes first, and ports are the outer loop: smtp. and mail. on 465 stand
            // before both on 587. The choice below follows this order.
            for (const quint16 port : smtp ? QList<quint16>{465, 587} : QList<quint16>{995, 110}) {
                const Security security =
                    port == implicitTlsPort(protocol) ? Security::Tls : Security::StartTls;
                for (const UsualName& usual : kUsualNames) {
                    if (usual.protocol != protocol) continue;
                    const QString host = QLatin1String(usual.prefix) + setup_.domain;
                    candidates.append({protocol, host, port, security,
                                       *serverFieldFor(protocol, host, port, security)});
                }
            }
        }
        const std::vector<ProbeResult> results = probeAll(candidates);
        for (const MailProtocol protocol : missing()) {
            std::optional<qsizetype> chosen;
            // Two passes over the candidates: the first takes only servers that answered over TLS,
            // the second any that answered. If smtp. on 587 answers without TLS and mail. on 587
            // with it, mail. is chosen though it stands later.
            for (const bool secureOnly : {true, false}) {
                for (qsizetype i = 0; i < candidates.size() && !chosen; ++i)
                    if (candidates[i].protocol == protocol &&
                        (secureOnly ? results[i].secure : results[i].answered))
                        chosen = i;
            }
            if (!chosen) continue;
            const Candidate& candidate = candidates[*chosen];
            // A server that answered only in the clear is stored as Plain, whatever security its
            // candidate was tried with.
            noteFound({.protocol = protocol,
                       .field = candidate.field,
                       .security = results[*chosen].secure ? candidate.security : Security::Plain,
                       .user = setup_.address,
                       .login = loginOffered(protocol, results[*chosen].mechanisms),
                       .foundBy = FoundBy::Probe,
                       .origin = endpointText({candidate.host, candidate.port})});
        }
    }

    // Unauthenticated: a host outside the address's domain is ignored, and one inside it counts
    // only once a probe reaches it over TLS with an accepted certificate. Only its host and port
    // are taken.
    void fromClearHttp(const QString& address) {
        const QUrl url(address);
        // The flag allows a request in the clear to a host other than loopback; fromHttps() passes
        // false.
        const std::optional<ClientConfig> config = fetchConfig(url, true);
        if (!config) return;
        QList<Candidate> candidates;
        for (const MailProtocol protocol : missing())
            for (const auto& [server, field] : configCandidates(*config, protocol)) {
                // Checked before any probe, so a host outside the domain is never connected to on
                // the word of this file.
                if (withinDomain(server.host))
                    candidates.append({protocol, hostWithoutRoot(server.host), server.port,
                                       server.security, field});
                else
                    setup_.tried << QStringLiteral(
                                        "%1: %2 is outside %3, not trusted over "
                                        "plain http")
                                        .arg(url.toDisplayString(), server.host, setup_.domain);
            }
        if (candidates.isEmpty()) {
            noteNothingUsable(url.toDisplayString());
            return;
        }
        const std::vector<ProbeResult> results = probeAll(candidates);
        for (const MailProtocol protocol : missing()) {
            for (qsizetype i = 0; i < candidates.size(); ++i) {
                // Unlike fromProbes() there is no second pass for servers without TLS. The
                // candidates of a protocol are sorted by security, so the first that passes is
                // also the most secure.
                if (candidates[i].protocol != protocol || !results[i].secure) continue;
                // The user is the address itself and the log-in keeps its default; the file's own
                // user pattern and log-in kind are not used.
                noteFound({.protocol = protocol,
                           .field = candidates[i].field,
                           .security = candidates[i].security,
                           .user = setup_.address,
                           .foundBy = FoundBy::ClearAutoconfig,
                           .origin = url.toDisplayString()});
                break;
            }
        }
    }

    const DiscoveryNetwork& network_;
    const DiscoveryTimes& times_;
    const Clock::time_point deadline_;
    DiscoveredSetup setup_;
};

}  // namespace

QString unusableAddressText(const QString& address) {
    return QStringLiteral(
               "\"%1\" is not an address whose servers can be looked up: it needs a "
               "name, \"@\" and a domain such as example.org.")
        .arg(address);
}

DiscoveredSetup discoverServers(const QString& address, const DiscoveryNetwork& network,
                                const DiscoveryTimes& times) {
    const QString domain = addressDomain(address);
    // Thrown before anything goes out to the network. Sources that fail later do not throw for it;
    // they become lines in the result.
    if (domain.isEmpty()) throw MailError(unusableAddressText(address));
    return Discovery(address, domain, network, times).run();
}

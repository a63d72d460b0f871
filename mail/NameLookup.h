#pragma once

#include <netdb.h>

#include <functional>
#include <memory>

class LineTransport;

// getaddrinfo(), or a stand-in with its contract: 0 and a list to free with freeaddrinfo(), or
// an EAI_ code.
using NameLookup = std::function<int(const char* host, const char* service, const addrinfo& hints,
                                     addrinfo** found)>;

NameLookup systemNameLookup();

// What lookUpStoppably() gives when the off-thread work it runs in was stopped.
inline constexpr int kLookupStopped = EAI_CANCELED;

// Runs `lookup`. Within an off-thread call it runs on a thread of its own, since a lookup cannot
// be interrupted: stopping the work ends the wait at once, and the lookup left behind ends
// unseen and frees what it found.
int lookUpStoppably(const NameLookup& lookup, const char* host, const char* service,
                    const addrinfo& hints, addrinfo** found);

// The socket transport of makeSocketTransport(), its names looked up through `lookup`.
std::unique_ptr<LineTransport> makeSocketTransport(int timeoutMs, NameLookup lookup);

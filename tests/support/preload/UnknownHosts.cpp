// Preloaded into a child program (LD_PRELOAD) so that the lookup of any name under ".invalid"
// fails at once as an unknown name, without asking a resolver: a test of an unknown server sends
// nothing off the machine. Every other name goes on to the C library's lookup.
#include <dlfcn.h>
#include <netdb.h>

#include <cstring>

namespace {

bool isUnknown(const char* name) {
    static constexpr char kSuffix[] = ".invalid";
    constexpr std::size_t suffixLength = sizeof kSuffix - 1;
    const std::size_t length = name ? std::strlen(name) : 0;
    return length >= suffixLength && std::strcmp(name + length - suffixLength, kSuffix) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints,
                           addrinfo** found) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    if (isUnknown(name)) return EAI_NONAME;
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(name, service, hints, found);
}

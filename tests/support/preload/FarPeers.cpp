// Preloaded into a child program (LD_PRELOAD) so that a peer on loopback reads as one beyond it
// (an IPv4 loopback peer as 192.0.2.1, ::1 as 2001:db8::1, both documentation addresses): the
// program's guards against secrets in the clear can be seen against scripted servers on this
// machine, with no traffic leaving it. Only the address reported changes, never the connection.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

extern "C" int getpeername(int fd, sockaddr* address, socklen_t* length) {
    using Call = int (*)(int, sockaddr*, socklen_t*);
    static const auto next = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "getpeername"));
    const int result = next(fd, address, length);
    if (result != 0 || !address) return result;
    if (address->sa_family == AF_INET && *length >= sizeof(sockaddr_in)) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(address);
        if ((ntohl(v4->sin_addr.s_addr) >> 24) == 127) v4->sin_addr.s_addr = htonl(0xC0000201);
    } else if (address->sa_family == AF_INET6 && *length >= sizeof(sockaddr_in6)) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
            static const unsigned char kFar[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                                   0,    0,    0,    0,    0, 0, 0, 1};
            std::memcpy(&v6->sin6_addr, kFar, sizeof kFar);
        }
    }
    return result;
}

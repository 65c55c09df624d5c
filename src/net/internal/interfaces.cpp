#include "net/internal/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "net/network.h"

namespace qm::net {
namespace {

std::string Dotted(const sockaddr* a) {
    char buf[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) return {};
    return buf;
}

bool Loopback(const sockaddr* a) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
}

template <typename Fn>
void EachIPv4(Fn fn) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        fn(*i);
    }
    freeifaddrs(list);
}

void AddOnce(std::vector<std::string>& v, std::string s) {
    if (!s.empty() && std::find(v.begin(), v.end(), s) == v.end()) v.push_back(std::move(s));
}

uint32_t HostOrder(const sockaddr* a) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
}

std::string Dotted(uint32_t hostOrder) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(hostOrder);
    return Dotted(reinterpret_cast<const sockaddr*>(&in));
}

}  // namespace

std::vector<std::string> BroadcastAddresses() {
    std::vector<std::string> out;
    EachIPv4([&](const ifaddrs& i) {
        if (!(i.ifa_flags & IFF_BROADCAST)) return;
        uint32_t self = HostOrder(i.ifa_addr);
        uint32_t given = i.ifa_broadaddr ? HostOrder(i.ifa_broadaddr) : 0;
        // An address added without one ("ip addr add 10.1.2.3/24") reports itself or nothing
        // as its broadcast address: the subnet's then comes from the address and its mask.
        if ((given == 0 || given == self) && i.ifa_netmask)
            given = self | ~HostOrder(i.ifa_netmask);
        if (given != 0 && given != self && given != 0xffffffffu) AddOnce(out, Dotted(given));
    });
    return out;
}

std::vector<std::string> InterfaceIPv4Addresses() {
    std::vector<std::string> out;
    EachIPv4([&](const ifaddrs& i) { AddOnce(out, Dotted(i.ifa_addr)); });
    return out;
}

std::string InternalIPv4() {
    // The host name's addresses first, in the resolver's order, but only one that this machine
    // really has: many systems map the host name to 127.0.1.1, which no student can reach, and
    // in a container it may name another network's address. Then the interfaces in order.
    auto mine = InterfaceIPv4Addresses();
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &res) == 0) {
            std::string found;
            for (addrinfo* a = res; a && found.empty(); a = a->ai_next) {
                if (a->ai_family != AF_INET || Loopback(a->ai_addr)) continue;
                std::string dotted = Dotted(a->ai_addr);
                if (std::find(mine.begin(), mine.end(), dotted) != mine.end()) found = dotted;
            }
            freeaddrinfo(res);
            if (!found.empty()) return found;
        }
    }
    return mine.empty() ? std::string() : mine.front();
}

}  // namespace qm::net
